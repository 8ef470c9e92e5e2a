# As much of exprnorm's rewriting as sed can do, to compare throughput.
# It differs at the edges (a blank between two points, runs that a quote
# interrupts); the benchmark only times it.
/^#/b
s/\*\**\\//g
s/["\\]//g
y/[]/()/
s/ \?\. \?/./g
s/\*\*\**/*/g
s/===*/=/g

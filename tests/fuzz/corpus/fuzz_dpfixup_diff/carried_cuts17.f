      x = aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\
     &bc
      y = 1.\
     &5
      z = 2.\
     & 	
#define A "1.\
     &5
      w = 1.\
     &57*y
\
     &
      v = 1\
     &2*y\
     &3.5

#include "consts.h"
#define NTERM 4
#define SCALE 0.5
* "coef": coefficients of the expansion, scale 0.5
      subroutine coef(x, y, c)
      implicit double precision (a-h,o-z)
      dimension c(NTERM)
      t1 = 1./3.*x**2
      t2 = .25*y + 2.5e-3*x*y - 7.d2
      t3 = SCALE*t1 + 1e10*t2
"t4" = "x"*2.5*y
      c(1) = t1 + 0.1*t2 - 1.5e+1*x*y*t1 + 3.0*y**2 - 4.5*t1*t2 + 2.25*x*y*t\
      3 - 0.125*t1**2

      c(2) = 12.5*t1*t2*x + 1.25e-3*y**3 - 0.5*x*y*t1 + 6.75*t2**2 - 1.1\
      23*x*t1 + 2.0*t3/(1.0 + x**2) - 3.75*t1*t2*t3 + 0.0625*x**4   - 9.\
      5*y**3 + 1./7.

      c(3) = 0.375*t1*t2 - 1.0e-2*x*y*t3 + 4.5*t2*t3 - 0.25*x**2*y**2 + 2.5e-\
      3

c4 = t1*t2*t3 + 0.25*x*y - 1.75*x**2 + 2.5*y**2 - 0.75*t1*t3 + 4.0*x*t2 +
t4*0.5
      c(4) = c4
      end

* Writes polynomials in x, y and z with exact rational coefficients of 9 to
* 20 digits and negative powers of z, as FORM's Fortran writer prints them:
* on standard output, statements wrapped at 72 columns with `&` in column 6,
* long integers wrapped anywhere, also right before their `./`, and statements
* of more than 19 continuation lines split into `f = f + ...`. With -D FLOAT=1
* the same expressions are printed by `Format float 20` instead. Each value
* at x = 3/4, y = 5/8, z = 5/4, an exact fraction, goes to the file named by
* -D VALUES=..., one per statement, each ended by `;`. -D SIZE=1 to 4 picks the
* file: a few short statements, longer ones, products of sums, one long
* statement. The coefficients come from random_, which starts from the same
* seed on every run.
#-
Off statistics;
Symbols x, y, z;
Symbols i, n;
* N terms of a random coefficient times a monomial of degree at most D in x
* and y, with powers of z from -2 to D-2. The prime 1000003 in every
* denominator keeps the coefficients from being whole numbers: FORM writes
* those as integers, and one past 2^31-1 is an integer too big for gfortran.
#define TERMS(N,D) "sum_(i, 1, `~N', (10^9*random_(999999999) + random_(999999999))*10^random_(3)/10^random_(22)/1000003*x^(random_(`~D'+1)-1)*y^(random_(`~D'+1)-1)*z^(random_(`~D'+1)-3))"
#if `SIZE' == 1
Local f1 = `TERMS(2,2)';
Local f2 = `TERMS(4,3)';
Local f3 = `TERMS(6,3)';
#define COUNT "3"
#elseif `SIZE' == 2
Local f1 = `TERMS(30,4)';
Local f2 = `TERMS(60,5)';
Local f3 = `TERMS(90,6)';
#define COUNT "3"
#elseif `SIZE' == 3
Local f1 = (`TERMS(6,3)')*(`TERMS(5,3)');
Local f2 = (`TERMS(4,2)')^3;
#define COUNT "2"
#else
Local f1 = `TERMS(400,7)';
#define COUNT "1"
#endif
.sort
#ifdef `FLOAT'
Format float 20;
#endif
Format Fortran;
Print;
.sort
Format normal;
#do k = 1, `COUNT'
Local v`k' = f`k';
#enddo
* A wildcard power: `id z = ...` alone would leave z^-1 and z^-2.
id x^n? = (3/4)^n;
id y^n? = (5/8)^n;
id z^n? = (5/4)^n;
.sort
#do k = 1, `COUNT'
#write <`VALUES'> "%E;" v`k'
#enddo
.end

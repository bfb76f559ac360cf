/* The approximate SSE reciprocals round differently from one processor to the next; exact division gives the
   same pixels on every machine, the emulated one included. */
#include <xmmintrin.h>
#define _mm_rsqrt_ps(x) _mm_div_ps(_mm_set1_ps(1.f), _mm_sqrt_ps(x))
#define _mm_rsqrt_ss(x) _mm_div_ss(_mm_set_ss(1.f), _mm_sqrt_ss(x))
#define _mm_rcp_ps(x) _mm_div_ps(_mm_set1_ps(1.f), x)

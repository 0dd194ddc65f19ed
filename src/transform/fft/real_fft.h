// The power-of-two real FFT of orders 0 to 29, to and from the packed spectrum
// [X0, X(N/2), Re X1, Im X1, ..., Re X(N/2 - 1), Im X(N/2 - 1)] (N = 1: [X0]).
#pragma once

#include "transform/fft/complex_fft.h"

namespace kolac {

/// stateId 6, so that neither the complex entry points nor these accept the other's state.
struct RealFftState_32f : FftStateHeader {};

/// Sizes as for the complex FFT; orders 0 to 29.
Status RealFftGetSize_32f(int order, int flag, int hint, int* pSpecSize, int* pInitSize, int* pWorkSize);
/// pMemInit is needed from order 11.
Status RealFftInit_32f(RealFftState_32f** ppState, int order, int flag, int hint, uint8_t* pMemSpec, uint8_t* pMemInit);

/// X[k] = sum of x[n] e^(-2 pi i k n / N), packed; times `scale` when the flag says so. pSrc may be pDst.
Status RealFftForward_32f(const float* pSrc, float* pDst, const RealFftState_32f* pState, uint8_t* pBuffer);
/// y[n] = sum over all k of X[k] e^(+2 pi i k n / N), the spectrum completed by X[N - k] = conj(X[k]).
Status RealFftInverse_32f(const float* pSrc, float* pDst, const RealFftState_32f* pState, uint8_t* pBuffer);

}  // namespace kolac

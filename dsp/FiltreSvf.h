#pragma once

#include <cmath>

// State-variable filter (trapezoidal integration), Butterworth damping. Used in
// the echo feedback path as the low cut (high-pass) and high cut (low-pass).
// No latency.
struct CoefficientsSvf
{
    double g = 0.0, k = 1.4142135623730951, a1 = 1.0, a2 = 0.0, a3 = 0.0;
    bool ouvert = false;  // infinite g: a low-pass that passes everything
};

struct FiltreSvf
{
    double ic1eq = 0.0, ic2eq = 0.0;
    void reset() noexcept { ic1eq = ic2eq = 0.0; }
};

CoefficientsSvf coefficientsSvf (double g) noexcept;

namespace korvane::svf
{
struct Sorties
{
    double bande, bas;
};

// One integration step; states below 1e−30 are flushed so silence costs nothing.
inline Sorties pas (FiltreSvf& f, const CoefficientsSvf& c, double x) noexcept
{
    const double ecart = x - f.ic2eq;
    const double bande = c.a1 * f.ic1eq + c.a2 * ecart;
    const double bas = f.ic2eq + c.a2 * f.ic1eq + c.a3 * ecart;
    const double i1 = 2.0 * bande - f.ic1eq;
    const double i2 = 2.0 * bas - f.ic2eq;
    f.ic1eq = std::abs (i1) < 1e-30 ? 0.0 : i1;
    f.ic2eq = std::abs (i2) < 1e-30 ? 0.0 : i2;
    return { bande, bas };
}
} // namespace korvane::svf

inline double passeBas (FiltreSvf& f, const CoefficientsSvf& c, double x) noexcept
{
    if (c.ouvert)
    {
        // The output is the input. The trapezoidal update would leave a component at
        // Nyquist in the state that never decays (keeping the engine from going idle
        // and bursting out when the cut-off comes down): keep the state of a filter
        // that follows its input instead.
        f.ic1eq = 0.0;
        f.ic2eq = std::abs (x) < 1e-30 ? 0.0 : x;
        return x;
    }
    return korvane::svf::pas (f, c, x).bas;
}

inline double passeHaut (FiltreSvf& f, const CoefficientsSvf& c, double x) noexcept
{
    const auto s = korvane::svf::pas (f, c, x);
    return x - c.k * s.bande - s.bas;
}

// g of the low cut (high-pass) for cut-off fc at sample rate fs.
double coefCoupeBas (double frequenceCoupure, double frequence) noexcept;

// g of the high cut (low-pass). Above min(0.45 fs, 16 kHz) the filter opens
// progressively towards 20 kHz, where it returns +∞ (no low-pass at all).
double coefCoupeHaut (double frequenceCoupure, double frequence) noexcept;

// The coefficients of n cut-offs given as log2 Hz, as coefficientsSvf
// (coefCoupeBas / coefCoupeHaut (exp2 (l))) gives them to within a few ulp,
// in loops the compiler can vectorise: smoothing moves a cut-off every sample.
void coefficientsCoupeBasSuite (const double* log2Coupure, int n, double frequence, CoefficientsSvf* sortie) noexcept;
void coefficientsCoupeHautSuite (const double* log2Coupure, int n, double frequence, CoefficientsSvf* sortie) noexcept;

// Linear magnitude of low cut × high cut at frequency f.
double reponseFiltres (double f, double coupeBas, double coupeHaut, double frequence) noexcept;

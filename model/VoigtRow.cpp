// Compiled once per instruction set; the best one is chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "VoigtRow.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "Cpf12.h"
#include "VoigtRow.h"

#include <cmath>

HWY_BEFORE_NAMESPACE();
namespace VoigtRow {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

// The first region of w(z): the twelve-term sum.
V wideRegion(D d, V x, const Point &p)
{
    const V one = hn::Set(d, 1.0);
    const V Y1 = hn::Set(d, p.Y1);
    const V Y2 = hn::Set(d, p.Y2);
    V re = hn::Zero(d);
    for (int k = 0; k < 6; ++k) {
        const V T = hn::Set(d, Cpf12::T[k]);
        V R = hn::Sub(x, T);
        V Dk = hn::Div(one, hn::Add(hn::Mul(R, R), Y2));
        const V D1 = hn::Mul(Y1, Dk);
        const V D2 = hn::Mul(R, Dk);
        R = hn::Add(x, T);
        Dk = hn::Div(one, hn::Add(hn::Mul(R, R), Y2));
        const V D3 = hn::Mul(Y1, Dk);
        const V D4 = hn::Mul(R, Dk);
        re = hn::Add(re, hn::Sub(hn::Mul(hn::Set(d, Cpf12::C[k]), hn::Add(D1, D3)),
                                 hn::Mul(hn::Set(d, Cpf12::S[k]), hn::Sub(D2, D4))));
    }
    return re;
}

// The second region, near the real axis far from the centre: the Gaussian
// term from the C library's exp, plus a correction that vanishes with y.
V nearAxisRegion(D d, V x, const Point &p)
{
    HWY_ALIGN double lanes[HWY_MAX_BYTES / sizeof(double)];
    hn::Store(x, d, lanes);
    for (std::size_t lane = 0; lane < hn::Lanes(d); ++lane) {
        const double xl = lanes[lane];
        lanes[lane] = std::fabs(xl) < 12 ? std::exp(-(xl * xl)) : 0.0;
    }
    V re = hn::Load(d, lanes);

    const V one = hn::Set(d, 1.0);
    const V y = hn::Set(d, p.y);
    const V Y1 = hn::Set(d, p.Y1);
    const V Y2 = hn::Set(d, p.Y2);
    const V oneHalf3 = hn::Set(d, 1.5);
    const V shift = hn::Set(d, 2.25);
    const double Y3 = p.y + 3;
    for (int k = 0; k < 6; ++k) {
        const V T = hn::Set(d, Cpf12::T[k]);
        const V C = hn::Set(d, Cpf12::C[k]);
        const V SY3 = hn::Set(d, Cpf12::S[k] * Y3);
        V R = hn::Sub(x, T);
        V R2 = hn::Mul(R, R);
        V Dk = hn::Div(one, hn::Add(R2, Y2));
        const V D1 = hn::Mul(Y1, Dk);
        const V D2 = hn::Mul(R, Dk);
        V term = hn::Add(hn::Mul(C, hn::Sub(hn::Mul(R, D2), hn::Mul(oneHalf3, D1))), hn::Mul(SY3, D2));
        re = hn::Add(re, hn::Div(hn::Mul(y, term), hn::Add(R2, shift)));
        R = hn::Add(x, T);
        R2 = hn::Mul(R, R);
        Dk = hn::Div(one, hn::Add(R2, Y2));
        const V D3 = hn::Mul(Y1, Dk);
        const V D4 = hn::Mul(R, Dk);
        term = hn::Sub(hn::Mul(C, hn::Sub(hn::Mul(R, D4), hn::Mul(oneHalf3, D3))), hn::Mul(SY3, D4));
        re = hn::Add(re, hn::Div(hn::Mul(y, term), hn::Add(R2, shift)));
    }
    return re;
}

constexpr std::size_t maxLanes = HWY_MAX_BYTES / sizeof(double);

// One vector of lines: their profile values.
V profileValues(D d, const Point &p, V Y, V pos, Side side)
{
    const V off = side == Side::Below ? hn::Sub(Y, pos) : hn::Sub(pos, Y);
    const V x = p.clamped ? hn::Div(off, hn::Set(d, Cpf12::minimumHalfWidth))
                          : hn::Div(hn::Mul(off, hn::Set(d, Cpf12::fwhmToHalfWidth)), hn::Set(d, p.gdop));
    V re;
    if (p.y > 0.85) {
        re = wideRegion(d, x, p);
    } else {
        const auto wide = hn::Lt(hn::Abs(x), hn::Set(d, p.bound));
        if (hn::AllTrue(d, wide))
            re = wideRegion(d, x, p);
        else if (hn::AllFalse(d, wide))
            re = nearAxisRegion(d, x, p);
        else
            re = hn::IfThenElse(wide, wideRegion(d, x, p), nearAxisRegion(d, x, p));
    }
    return hn::Div(re, hn::Set(d, p.norm));
}

void Profiles(const Point &p, const double *Y, double pos, Side side, double *out, std::size_t count)
{
    const D d;
    const std::size_t N = hn::Lanes(d);
    const V position = hn::Set(d, pos);
    std::size_t m = 0;
    for (; m + N <= count; m += N)
        hn::StoreU(profileValues(d, p, hn::LoadU(d, Y + m), position, side), d, out + m);
    if (m == count)
        return;
    // The last lines through a full vector: padding lanes sit on the point
    // and are dropped.
    HWY_ALIGN double lastY[maxLanes];
    HWY_ALIGN double lastOut[maxLanes];
    const std::size_t rest = count - m;
    for (std::size_t lane = 0; lane < N; ++lane)
        lastY[lane] = lane < rest ? Y[m + lane] : pos;
    hn::Store(profileValues(d, p, hn::Load(d, lastY), position, side), d, lastOut);
    for (std::size_t lane = 0; lane < rest; ++lane)
        out[m + lane] = lastOut[lane];
}

} // namespace HWY_NAMESPACE
} // namespace VoigtRow
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <cpuid.h>

namespace VoigtRow {

namespace {

using Kernel = void (*)(const Point &, const double *, double, Side, double *, std::size_t);

bool hasF16c()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C) != 0;
}

// The widest instruction set this processor and its system allow, by the
// features each of the library's targets is compiled for. Chosen here, not
// by the library's own chooser: that one lives in a shared library whose
// start-up spends milliseconds timing a clock in every process.
Kernel chooseKernel()
{
    __builtin_cpu_init();
    const bool sse4 = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1")
                      && __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul")
                      && __builtin_cpu_supports("aes");
    const bool avx2 = sse4 && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2")
                      && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2")
                      && __builtin_cpu_supports("fma") && hasF16c();
    const bool avx3 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")
                      && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
#if HWY_TARGETS & HWY_AVX3
    if (avx3)
        return &N_AVX3::Profiles;
#endif
#if HWY_TARGETS & HWY_AVX2
    if (avx2)
        return &N_AVX2::Profiles;
#endif
#if HWY_TARGETS & HWY_SSE4
    if (sse4)
        return &N_SSE4::Profiles;
#endif
#if HWY_TARGETS & HWY_SSSE3
    if (__builtin_cpu_supports("ssse3"))
        return &N_SSSE3::Profiles;
#endif
    (void)avx3;
    return &HWY_STATIC_DISPATCH(Profiles);
}

} // namespace

Point pointFor(double gdop, double gl)
{
    const double alphaD = gdop / Cpf12::fwhmToHalfWidth;
    const bool clamped = std::fabs(alphaD) < Cpf12::minimumHalfWidth;
    const double h = clamped ? Cpf12::minimumHalfWidth : alphaD;
    const double y = (0.5 * gl) / h;
    const double Y1 = y + 1.5;
    return {gdop, clamped, y, Y1, Y1 * Y1, 18.1 * y + 1.65, h * Cpf12::sqrtPi};
}

void profiles(const Point &point, const double *Y, double pos, Side side, double *out, std::size_t count)
{
    static const Kernel kernel = chooseKernel();
    kernel(point, Y, pos, side, out, count);
}

} // namespace VoigtRow
#endif

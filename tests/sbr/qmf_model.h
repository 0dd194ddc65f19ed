// The QMF banks by their defining sums, in double precision, with the history kept as plain arrays.
#pragma once

#include <cmath>
#include <complex>
#include <deque>
#include <numbers>
#include <vector>

#include "sbr/prototype_table.h"

namespace kolac::test {

using Cx = std::complex<double>;
constexpr double Pi = std::numbers::pi;

inline double prototype(int i) { return QmfPrototype_SBR_32f[i]; }

/// The input of an analysis bank, newest sample first.
class AnalysisModel {
public:
    /// u[n] = sum_j x[n + 64j] c[2 (n + 64j)] after the slot `samples`, given oldest first.
    std::vector<double> window(const std::vector<double>& samples) {
        for (double s : samples) history_.push_front(s);
        history_.resize(320);
        std::vector<double> u(64);
        for (int n = 0; n < 64; ++n) {
            for (int j = 0; j < 5; ++j) u[n] += history_[n + 64 * j] * prototype(2 * (n + 64 * j));
        }
        return u;
    }

    /// X[k] = 2 sum_n u[n] exp(i pi (k + 1/2)(2n - 1/2) / 64)
    static std::vector<Cx> complexBands(const std::vector<double>& u) {
        std::vector<Cx> x(32);
        for (int k = 0; k < 32; ++k) {
            for (int n = 0; n < 64; ++n) x[k] += 2 * u[n] * std::polar(1.0, Pi * (k + 0.5) * (2 * n - 0.5) / 64);
        }
        return x;
    }

    /// y[k] = 2 sum_n u[n] cos(pi (k + 1/2)(2n - 96) / 64)
    static std::vector<double> realBands(const std::vector<double>& u) {
        std::vector<double> y(32);
        for (int k = 0; k < 32; ++k) {
            for (int n = 0; n < 64; ++n) y[k] += 2 * u[n] * std::cos(Pi * (k + 0.5) * (2 * n - 96) / 64);
        }
        return y;
    }

private:
    std::deque<double> history_ = std::deque<double>(320);
};

/// A synthesis bank of M bands (64, or 32 down-sampled): blocks v of 2M values, newest first, each windowed
/// with c (64 bands) or its even half (32 bands). The standard's v carries 1/64.
class SynthesisModel {
public:
    explicit SynthesisModel(int bands) : bands_(bands), blocks_(10, std::vector<double>(2 * bands)) {}

    /// v[n] = (1/64) sum_k Re{X[k] exp(i pi (k + 1/2)(2n - s) / 2M)}, s = 255 for 64 bands and 127.5 for 32.
    std::vector<double> complexSlot(const std::vector<Cx>& x) {
        std::vector<double> v(2 * bands_);
        const double shift = bands_ == 64 ? 255 : 127.5;
        for (int n = 0; n < 2 * bands_; ++n) {
            for (int k = 0; k < bands_; ++k) {
                v[n] += (x[k] * std::polar(1.0, Pi * (k + 0.5) * (2 * n - shift) / (2 * bands_))).real() / 64;
            }
        }
        return push(v);
    }

    /// v[n] = (1/32) sum_k X[k] cos(pi (k + 1/2)(2n - M) / 2M), as the real banks define it.
    std::vector<double> realSlot(const std::vector<double>& x) {
        std::vector<double> v(2 * bands_);
        for (int n = 0; n < 2 * bands_; ++n) {
            for (int k = 0; k < bands_; ++k)
                v[n] += x[k] * std::cos(Pi * (k + 0.5) * (2 * n - bands_) / (2 * bands_)) / 32;
        }
        return push(v);
    }

private:
    std::vector<double> push(const std::vector<double>& v) {
        blocks_.push_front(v);
        blocks_.pop_back();
        const int m = bands_;
        const int step = 64 / m;  // through the even half of c for 32 bands
        std::vector<double> out(m);
        for (int n = 0; n < m; ++n) {
            for (int i = 0; i < 5; ++i) {
                out[n] += blocks_[2 * i][n] * prototype(step * (n + 2 * m * i));
                out[n] += blocks_[2 * i + 1][m + n] * prototype(step * (n + 2 * m * i + m));
            }
        }
        return out;
    }

    int bands_;
    std::deque<std::vector<double>> blocks_;
};

}  // namespace kolac::test

// Joint samples at a fixed period, linearly interpolated.
#include "SampledPlan.h"

#include <cmath>

namespace kavisim {

// A non-positive period becomes 1 ms.
SampledPlan::SampledPlan(double period, std::vector<JointSample> samples, double stopAccel)
    : m_period(period > 0 ? period : 0.001), m_samples(std::move(samples)), m_stopAccel(stopAccel) {
  // An empty list gets one all-zero sample, so size() - 1 below never wraps.
  if (m_samples.empty())
    m_samples.push_back(JointSample{});
}

double SampledPlan::duration() const {
  return m_period * static_cast<double>(m_samples.size() - 1);
}

bool SampledPlan::sample(double t, double q[6]) {
  double x = t / m_period;
  // Negative and NaN times clamp to the first sample.
  if (!(x > 0))
    x = 0;
  size_t last = m_samples.size() - 1;
  size_t i = static_cast<size_t>(std::floor(x));
  // At or past the last sample the plan holds that sample.
  if (i >= last) {
    for (int j = 0; j < 6; ++j)
      q[j] = m_samples[last][j];
    return true;
  }
  // Between samples the joints are interpolated linearly: with a 5-ms period, t = 12.5 ms gives x
  // = 2.5, halfway between samples 2 and 3.
  double f = x - static_cast<double>(i);
  for (int j = 0; j < 6; ++j)
    q[j] = m_samples[i][j] + f * (m_samples[i + 1][j] - m_samples[i][j]);
  return true;
}

}  // namespace kavisim

// Embedded simulated controller for tests.
#include "SimFixture.h"

#include <stdexcept>

// Each test starts with a running simulator.
void SimFixture::SetUp() {
  restart();
}

void SimFixture::TearDown() {
  if (m_sim)
    m_sim->stop();
  m_sim.reset();
  m_manual.reset();
}

kavisim::ManualClock& SimFixture::clock() {
  // A test that steps a real-time simulator is a mistake in the test.
  if (!m_manual)
    throw std::logic_error("the simulator runs on the wall clock; override useManualClock()");
  return *m_manual;
}

// The simulator is stopped before it is destroyed. The defaults are set before configure(), and a
// reused port overrides whatever configure() chose.
void SimFixture::restart() {
  if (m_sim)
    m_sim->stop();
  m_sim.reset();
  kavisim::SimConfig config;
  config.port = 0;
  config.startupSeconds = 0.05;
  config.shutdownSeconds = 0.02;
  config.excitationSeconds = 0.2;
  configure(config);
  if (m_reusePort)
    config.port = m_lastPort;
  m_manual = useManualClock() ? std::make_shared<kavisim::ManualClock>() : nullptr;
  m_sim = std::make_unique<kavisim::SimServer>(config, m_manual);
  std::string error;
  // A failed assertion returns from restart() only, not from the test.
  ASSERT_TRUE(m_sim->start(&error)) << "simulator did not start: " << error;
  m_lastPort = m_sim->port();
}

void SimFixture::stopSimulator() {
  if (m_sim)
    m_sim->stop();
}

// The flag holds for this one restart only, so a later restart() takes a fresh port.
void SimFixture::restartOnSamePort() {
  m_reusePort = true;
  restart();
  m_reusePort = false;
}

// GoogleTest fixture that runs an embedded simulated controller (kavisim) on
// a free loopback port inside the test process. The test gets the port, the
// arm, the stores and the fault switches. Start-up is short (50 ms) so tests
// stay fast; override configure() to change the configuration before start.
// The arm runs in real time unless useManualClock() says otherwise; then it
// moves only when the test advances its clock.
#ifndef RSKAVI_TESTS_SIM_FIXTURE_H
#define RSKAVI_TESTS_SIM_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ManualClock.h"
#include "SimServer.h"

class SimFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Adjust the configuration; port 0 and the short start-up are already set.
  virtual void configure(kavisim::SimConfig& config) { (void)config; }
  // True to run the arm on a manual clock that only advance() moves.
  virtual bool useManualClock() const { return false; }

  int port() const { return m_sim->port(); }
  kavisim::SimServer& sim() { return *m_sim; }
  kavisim::SimArm& arm() { return m_sim->arm(); }
  kavisim::SimState& state() { return m_sim->state(); }
  kavisim::FaultPlan& faults() { return m_sim->faults(); }
  // Stops and starts the simulator again with a fresh configuration (and a
  // fresh manual clock, if it uses one).
  void restart();
  // Stops the simulator (its connections close) without starting it again.
  void stopSimulator();
  // Starts a fresh simulator on the port the last one had (a controller that
  // rebooted), with configure() applied.
  void restartOnSamePort();

  // The manual clock (only with useManualClock()).
  kavisim::ManualClock& clock();
  // Runs the simulator's steps of `seconds` at once: motion, events,
  // scheduled actions and pushes.
  void advance(double seconds) { clock().advance(seconds); }
  // Steps until `done` holds; the simulated seconds it took, or a negative
  // value when `limit` seconds passed first.
  double advanceUntil(const std::function<bool()>& done, double limit) {
    return clock().advanceUntil(done, limit);
  }

 private:
  std::unique_ptr<kavisim::SimServer> m_sim;
  std::shared_ptr<kavisim::ManualClock> m_manual;
  int m_lastPort = 0;
  bool m_reusePort = false;
};

#endif

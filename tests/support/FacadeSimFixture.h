// GoogleTest fixture: a facade logged in to the embedded simulator and its
// arm started up, with the default move profile before and after each test
// and every joint's acceleration and speed limit set to jointSpeed().
#ifndef RSKAVI_TESTS_FACADE_SIM_FIXTURE_H
#define RSKAVI_TESTS_FACADE_SIM_FIXTURE_H

#include "ServiceInterface.h"
#include "SimFixture.h"

class FacadeSimFixture : public SimFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The joint acceleration and speed limit set after start-up (rad/s², rad/s).
  virtual double jointSpeed() const { return 3.0; }
  // Logs in and starts the arm up: ErrnoSucc, or the first failing result.
  // The start-up's resulting state is left in startState.
  int loginAndStart();

  ServiceInterface robot;
  kavi_robot_namespace::ROBOT_SERVICE_STATE startState = kavi_robot_namespace::ROBOT_SERVICE_READY;
};

#endif

// One-value IO reads against a scripted controller whose answer carries no
// value: the caller's value stays as it was, for analog as for digital reads.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "RobotIoService.h"

using namespace ctl_test;
using namespace kavi_robot_namespace;

namespace {

// Builds an analog IO answer of type 0 whose only content is one error entry with code 0; it has
// no value entries, so a read can succeed yet has nothing to copy out.
std::string emptyAnalogList() {
  kavi::robot::communication::ProtoCommunicationRobotAnalogIOData message;
  message.set_type(0);
  auto* error = message.add_errorinfo();
  error->set_errorcode(0);
  error->set_errormsg("");
  return rskavi_test::serialize(message);
}

class ControlIoAnswer : public LoggedInControl {};

TEST_F(ControlIoAnswer, AnalogReadsWithoutAValueLeaveTheCallersValue) {
  // Both the AI and the AO query get this valueless answer, for every read in the table below.
  peer.answer(CommunicationType_GetInterfaceBoardOneAIStatus, emptyAnalogList());
  peer.answer(CommunicationType_GetInterfaceBoardOneAOStatus, emptyAnalogList());
  RobotIoService io(&svc);
  const struct {
    const char* what;
    std::function<int(double&)> read;
  } cases[] = {
      {"control service AI", [&](double& v) { return svc.getInterfaceBoardAIStatusService(1, v); }},
      {"control service AO", [&](double& v) { return svc.getInterfaceBoardAOStatusService(1, v); }},
      {"IO service user AI by address",
       [&](double& v) { return io.getBoardIOStatus(RobotBoardUserAI, 1, v); }},
      {"IO service user AO by name",
       [&](double& v) { return io.getBoardIOStatus(RobotBoardUserAO, std::string("VO1"), v); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from 4.5, a value the empty answer cannot supply. A read that wrote
    // anything, even 0.0, would fail the second check while still returning success.
    double value = 4.5;
    EXPECT_EQ(ErrnoSucc, c.read(value));
    EXPECT_EQ(4.5, value);
  }
}

}  // namespace

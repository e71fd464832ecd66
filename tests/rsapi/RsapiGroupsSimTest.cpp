// The function groups over the IO, offline-track and composite facade
// methods against the embedded simulator: IO by name and address, offline
// waypoint counts at and beyond the limit, and the per-context user frame of
// the target-position moves.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommunicationMateType.h"
#include "RsapiTestSupport.h"
#include "SimFixture.h"
#include "rsapi.h"

namespace {

using namespace kavi_robot_namespace;

class RsapiGroupsSim : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    ASSERT_EQ(rs_create_context(&rshd), RS_SUCC);
    // The move profile is process-wide, so it is reset here and again in TearDown.
    ASSERT_EQ(rs_init_global_move_profile(rshd), RS_SUCC);
    ASSERT_EQ(rs_login(rshd, "127.0.0.1", port()), RS_SUCC);
  }
  void TearDown() override {
    // Result not checked: a test may already have logged out.
    rs_logout(rshd);
    rs_init_global_move_profile(rshd);
    EXPECT_EQ(rs_destory_context(rshd), RS_SUCC);
    SimFixture::TearDown();
  }
  void startup() {
    ToolDynamicsParam tool{};
    ROBOT_SERVICE_STATE state = ROBOT_SERVICE_READY;
    // The target moves in this file need the robot started first.
    ASSERT_EQ(rs_robot_startup(rshd, &tool, 6, true, true, 1000, &state), RS_SUCC);
    JointVelcAccParam fast;
    // Sets each of the six joints' maximum acceleration and velocity to 3.0.
    for (double& v : fast.jointPara)
      v = 3.0;
    ASSERT_EQ(rs_set_global_joint_maxacc(rshd, &fast), RS_SUCC);
    ASSERT_EQ(rs_set_global_joint_maxvelc(rshd, &fast), RS_SUCC);
    ASSERT_EQ(rs_set_global_end_max_line_velc(rshd, 0.5), RS_SUCC);
    ASSERT_EQ(rs_set_global_end_max_line_acc(rshd, 1.0), RS_SUCC);
  }

  RSHD rshd = 0;
};

TEST_F(RsapiGroupsSim, BoardAndToolIoByNameAndAddress) {
  std::vector<RobotIoDesc> config;
  ASSERT_EQ(rs_get_board_io_config(rshd, RobotBoardUserDO, &config), RS_SUCC);
  ASSERT_FALSE(config.empty());
  for (const RobotIoDesc& d : config)
    EXPECT_EQ(d.ioType, RobotBoardUserDO);

  RobotIoDesc few[2];
  int count = 0;
  // Room for only two records, yet count reports the full number of outputs. The few[1] check
  // relies on the board having at least two user outputs.
  ASSERT_EQ(rs_get_board_io_config_array(rshd, RobotBoardUserDO, few, 2, &count), RS_SUCC);
  EXPECT_EQ(count, static_cast<int>(config.size()));
  EXPECT_EQ(std::string(few[1].ioName), std::string(config[1].ioName));

  const std::string name = config[0].ioName;
  double value = -1;
  // One output set and read by name, then by address, so both paths reach the same line.
  ASSERT_EQ(rs_set_board_io_status_by_name(rshd, RobotBoardUserDO, name.c_str(), 1.0), RS_SUCC);
  ASSERT_EQ(rs_get_board_io_status_by_name(rshd, RobotBoardUserDO, name.c_str(), &value), RS_SUCC);
  EXPECT_EQ(value, 1.0);
  ASSERT_EQ(rs_set_board_io_status_by_addr(rshd, RobotBoardUserDO, config[0].ioAddr, 0.0), RS_SUCC);
  ASSERT_EQ(rs_get_board_io_status_by_addr(rshd, RobotBoardUserDO, config[0].ioAddr, &value),
            RS_SUCC);
  EXPECT_EQ(value, 0.0);
  // A null name is refused with RS_ERR_NO_CONTEXT, like the null arguments in the context tests.
  EXPECT_EQ(rs_get_board_io_status_by_name(rshd, RobotBoardUserDO, nullptr, &value),
            RS_ERR_NO_CONTEXT);

  // Starts at OUT_0V so the read has to change it to pass.
  ToolPowerType power = OUT_0V;
  ASSERT_EQ(rs_set_tool_power_type(rshd, OUT_12V), RS_SUCC);
  ASSERT_EQ(rs_get_tool_power_type(rshd, &power), RS_SUCC);
  EXPECT_EQ(power, OUT_12V);
  // Tool IO 0 is made an output before its status is set.
  ASSERT_EQ(rs_set_tool_io_type(rshd, TOOL_DIGITAL_IO_0, IO_OUT), RS_SUCC);
  ASSERT_EQ(rs_set_tool_do_status(rshd, "T_DI/O_00", IO_STATUS_VALID), RS_SUCC);
  double line = -1;
  ASSERT_EQ(rs_get_tool_io_status(rshd, "T_DI/O_00", &line), RS_SUCC);
  // IO_STATUS_VALID reads back as 1.0.
  EXPECT_EQ(line, 1.0);
  EXPECT_EQ(rs_set_tool_do_status(rshd, nullptr, IO_STATUS_VALID), RS_ERR_NO_CONTEXT);
}

TEST_F(RsapiGroupsSim, OfflineWaypointsUpToThreeThousandAreConvertedAndSent) {
  auto trackSize = [this] {
    return state().read([](const kavisim::SimStateData& d) { return d.offlineTrack.size(); });
  };
  const int appendType = CommunicationType_OfflineTrackWaypointAppend;
  // 3001 records, one more than the accepted limit of 3000. Record i joint j is 0.0001*i + 0.1*j;
  // record 2999 joint 5 is 0.7999.
  std::vector<JointParam> records(3001);
  for (size_t i = 0; i < records.size(); ++i) {
    for (int j = 0; j < 6; ++j)
      records[i].jointPos[j] = 0.0001 * static_cast<double>(i) + 0.1 * j;
  }
  ASSERT_EQ(rs_clear_offline_track(rshd), RS_SUCC);

  ASSERT_EQ(rs_append_offline_track_waypoint(rshd, records.data(), 3000), RS_SUCC);
  ASSERT_EQ(trackSize(), 3000u);
  wayPoint_S fk;
  // The forward kinematics of the last record is what the sent Cartesian part must match.
  ASSERT_EQ(rs_forward_kin(rshd, records[2999].jointPos, &fk), RS_SUCC);
  state().read([&](const kavisim::SimStateData& d) {
    const auto& last = d.offlineTrack.back();
    EXPECT_NEAR(last.jointpos(5), records[2999].jointPos[5], 1e-12);
    // The Cartesian part is the forward kinematics of the joints.
    const auto& cart = last.cartpos();
    // z is taken from the position list if present, else from positionvector index 2; -1 if
    // neither is filled, which fails the check.
    const double z = cart.position_size() > 0
                         ? cart.position(0).z()
                         : (cart.positionvector_size() > 2 ? cart.positionvector(2) : -1.0);
    EXPECT_NEAR(z, fk.cartPos.position.z, 1e-9);
    return 0;
  });

  // Frames received so far, used to show that the refused counts send nothing.
  const uint64_t sent = sim().receivedCount(appendType);
  // Both 3001 and -1 are refused with RS_ERR_OUT_OF_RANGE.
  EXPECT_EQ(rs_append_offline_track_waypoint(rshd, records.data(), 3001), RS_ERR_OUT_OF_RANGE);
  EXPECT_EQ(rs_append_offline_track_waypoint(rshd, records.data(), -1), RS_ERR_OUT_OF_RANGE);
  EXPECT_EQ(sim().receivedCount(appendType), sent) << "nothing is sent for a refused count";
  EXPECT_EQ(trackSize(), 3000u);

  // A count of 0 sends an empty list (and nothing needs the pointer).
  rs_append_offline_track_waypoint(rshd, nullptr, 0);
  EXPECT_EQ(sim().receivedCount(appendType), sent + 1);
  EXPECT_EQ(trackSize(), 3000u);
}

// A user frame with the base frame's axes and its origin at the current
// flange point: a target in it is an offset from that point. After
// rs_set_base_coord the same call takes base coordinates again.
TEST_F(RsapiGroupsSim, TargetMovesUseTheContextsUserFrameUntilTheBaseFrameIsSet) {
  startup();
  double start[6] = {0.0, -0.26, 1.74, 0.44, 1.57, 0.0};
  ASSERT_EQ(rs_move_joint(rshd, start, true), RS_SUCC);
  wayPoint_S here;
  ASSERT_EQ(rs_get_current_waypoint(rshd, &here), RS_SUCC);
  // The flange position at the start becomes the user frame's origin.
  const Pos origin = here.cartPos.position;

  CoordCalibrate frame{};
  frame.coordType = WorldCoordinate;
  frame.methods = Origin_AnyPointOnPositiveXAxis_AnyPointOnPositiveYAxis;
  frame.toolDesc.toolInEndOrientation.w = 1.0;
  // The origin, a point 0.1 m along base x and one 0.1 m along base y, so the frame's axes are
  // parallel to the base frame's.
  const Pos taught[3] = {
      origin, {origin.x + 0.1, origin.y, origin.z}, {origin.x, origin.y + 0.1, origin.z}};
  for (int i = 0; i < 3; ++i) {
    wayPoint_S w;
    // The frame holds joint positions, so each taught point is turned into joints by inverse
    // kinematics from the start pose and its orientation.
    ASSERT_EQ(rs_inverse_kin(rshd, start, &taught[i], &here.orientation, &w), RS_SUCC);
    for (int j = 0; j < 6; ++j)
      frame.wayPointArray[i].jointPos[j] = w.jointpos[j];
  }
  ASSERT_EQ(rs_check_user_coord(rshd, &frame), RS_SUCC);
  ASSERT_EQ(rs_set_user_coord(rshd, &frame), RS_SUCC);

  ToolInEndDesc noTool{};
  noTool.toolInEndOrientation.w = 1.0;
  const Pos inUser = {0.02, 0.03, 0.04};
  // (0.02, 0.03, 0.04) in the user frame must end at the origin plus that offset in base
  // coordinates, within 1 mm.
  ASSERT_EQ(rs_move_line_to(rshd, &inUser, &noTool, true), RS_SUCC);
  ASSERT_EQ(rs_get_current_waypoint(rshd, &here), RS_SUCC);
  EXPECT_NEAR(here.cartPos.position.x, origin.x + 0.02, 1e-3);
  EXPECT_NEAR(here.cartPos.position.y, origin.y + 0.03, 1e-3);
  EXPECT_NEAR(here.cartPos.position.z, origin.z + 0.04, 1e-3);

  ASSERT_EQ(rs_set_base_coord(rshd), RS_SUCC);
  const Pos inBase = {origin.x, origin.y, origin.z + 0.01};
  // After rs_set_base_coord the target is taken in base coordinates: 1 cm above the origin.
  ASSERT_EQ(rs_move_joint_to(rshd, &inBase, &noTool, true), RS_SUCC);
  ASSERT_EQ(rs_get_current_waypoint(rshd, &here), RS_SUCC);
  EXPECT_NEAR(here.cartPos.position.x, inBase.x, 1e-3);
  EXPECT_NEAR(here.cartPos.position.y, inBase.y, 1e-3);
  EXPECT_NEAR(here.cartPos.position.z, inBase.z, 1e-3);
}

TEST_F(RsapiGroupsSim, OnlineModesReadTheControllerInputs) {
  bool online = true, master = false;
  EXPECT_EQ(rs_is_online_mode(rshd, &online), RS_SUCC);
  EXPECT_EQ(rs_is_online_master_mode(rshd, &master), RS_SUCC);
  // From here the context has no connection, so both reads must fail.
  rs_logout(rshd);
  EXPECT_NE(rs_is_online_mode(rshd, &online), RS_SUCC);
  EXPECT_FALSE(online);
  EXPECT_NE(rs_is_online_master_mode(rshd, &master), RS_SUCC);
  EXPECT_TRUE(master);
}

}  // namespace

// Flat functions that take an enumeration (directly or in a user frame)
// refuse an integer outside its range with 10002 and an ERROR line before
// the value is used as the enum: C callers may pass any int there. The calls
// are made from C (RsapiEnumCalls.c); the context is not logged in, so
// nothing reaches a controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RobotErrorCode.h"
#include "RsapiEnumCalls.h"
#include "RsapiTestSupport.h"

namespace {

using rsapi_test::ScopedContext;
using rsapi_test::TraceLogFile;

struct EnumCall {
  const char* name;
  int (*call)(RSHD, int);
  int lo, hi;  // the enum's range
};

TEST(RsapiEnumRange, ValuesOutsideEachEnumAreParameterErrors) {
  const EnumCall calls[] = {
      {"rs_move_track", enum_move_track, 0, 101},
      {"rs_teach_move_start", enum_teach_move_start, 0, 12},
      {"rs_startup_excit_traj_track", enum_startup_excit_traj_track, 0, 3},
      {"rs_robot_control", enum_robot_control, 0, 15},
      {"rs_set_work_mode", enum_set_work_mode, 0, 1},
      {"rs_get_board_io_config_array", enum_get_board_io_config_array, 0, 11},
      {"rs_set_board_io_status_by_name", enum_set_board_io_status_by_name, 0, 11},
      {"rs_set_board_io_status_by_addr", enum_set_board_io_status_by_addr, 0, 11},
      {"rs_get_board_io_status_by_name", enum_get_board_io_status_by_name, 0, 11},
      {"rs_get_board_io_status_by_addr", enum_get_board_io_status_by_addr, 0, 11},
      {"rs_set_tool_power_type", enum_set_tool_power_type, 0, 2},
      {"rs_set_tool_io_type (addr)", enum_set_tool_io_type_addr, 0, 3},
      {"rs_set_tool_io_type (type)", enum_set_tool_io_type_type, 0, 1},
      {"rs_set_tool_do_status", enum_set_tool_do_status, 0, 1},
  };
  ScopedContext ctx;
  ASSERT_TRUE(ctx.created());
  for (const EnumCall& c : calls) {
    // The excitation type travels as a char.
    const bool narrow = c.call == enum_startup_excit_traj_track;
    for (int v : {c.lo - 1, c.hi + 1, narrow ? 127 : 1 << 20, narrow ? -128 : -(1 << 20)}) {
      SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(v));
      const size_t mark = TraceLogFile::instance().mark();
      EXPECT_EQ(c.call(ctx.handle(), v), kavi_robot_namespace::ErrCode_ParamError);
      EXPECT_NE(TraceLogFile::instance().since(mark).find("out of range"), std::string::npos);
    }
  }
}

// move_track has a gap between 13 and 101.
TEST(RsapiEnumRange, TrackModeInTheGapIsAParameterError) {
  ScopedContext ctx;
  ASSERT_TRUE(ctx.created());
  for (int v : {14, 50, 100})
    EXPECT_EQ(enum_move_track(ctx.handle(), v), kavi_robot_namespace::ErrCode_ParamError) << v;
}

TEST(RsapiEnumRange, UserFramesWithATypeOrMethodOutOfRangeAreParameterErrors) {
  ScopedContext ctx;
  ASSERT_TRUE(ctx.created());
  for (int which = 0; which < ENUM_FRAME_CALLS; ++which) {
    for (int v : {-1, 3, 1 << 20}) {
      SCOPED_TRACE("call " + std::to_string(which) + " frame type " + std::to_string(v));
      EXPECT_EQ(enum_frame_type(ctx.handle(), which, v), kavi_robot_namespace::ErrCode_ParamError);
    }
    for (int v : {-1, 9, 1 << 20}) {
      SCOPED_TRACE("call " + std::to_string(which) + " method " + std::to_string(v));
      EXPECT_EQ(enum_frame_method(ctx.handle(), which, v),
                kavi_robot_namespace::ErrCode_ParamError);
    }
  }
}

}  // namespace

// The table of contexts: handle numbering, the limit of 32 live contexts,
// destruction, rs_uninitialize, the counter's wrap with the oldest match
// winning, and the per-context user-coordinate plan's range checks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FreshProcess.h"
#include "RsapiTestSupport.h"
#include "ServiceInterface.h"
#include "SimFixture.h"
#include "rsapi.h"

namespace {

using rsapi_test::ScopedContext;
using rsapi_test::TraceLogFile;
using namespace kavi_robot_namespace;

// Creates a context and returns its handle (fails the test otherwise).
RSHD create() {
  // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning void;
  // on a failed creation the caller gets the initial 0 back.
  RSHD h = 0;
  EXPECT_EQ(rs_create_context(&h), RS_SUCC);
  return h;
}

TEST(RsapiContext, HandlesCountFromZeroAndAreNotReused) {
  // The lambda reports success as an empty string and a failure as its message. It runs where no
  // context has been made yet, since it expects the very first handle to be 0 and the other tests
  // here advance the counter.
  rskavi_test::expectInFreshProcess({}, []() -> std::string {
    // Seeded with 99 so that a call that reports success without writing its handle shows up as a
    // wrong number.
    RSHD a = 99, b = 99, c = 99;
    if (rs_create_context(&a) != 0 || rs_create_context(&b) != 0)
      return "creation failed";
    if (a != 0 || b != 1)
      return "first handles " + std::to_string(a) + ", " + std::to_string(b);
    if (rs_destory_context(a) != 0)
      return "destroy failed";
    // Destroying handle 0 does not return 0 to the pool; the counter goes on, so the third
    // creation gets 2.
    if (rs_create_context(&c) != 0 || c != 2)
      return "after destroying 0: " + std::to_string(c);
    rs_destory_context(b);
    rs_destory_context(c);
    return "";
  });
}

TEST(RsapiContext, The33rdContextIsRefusedUntilOneIsDestroyed) {
  TraceLogFile& log = TraceLogFile::instance();
  std::vector<RSHD> live;
  // Fills the table to its limit, RS_MAX_CONTEXTS live contexts.
  for (int i = 0; i < RS_MAX_CONTEXTS; ++i)
    live.push_back(create());
  // Handles are consecutive from the first one created here, e.g. live[0] = 5 gives 5..36 for 32
  // contexts.
  for (size_t i = 1; i < live.size(); ++i)
    EXPECT_EQ(live[i], static_cast<RSHD>(live[0] + i));

  const size_t mark = log.mark();
  // Marker value the refused call must leave untouched, showing that a refusal writes no handle.
  RSHD untouched = 0xBEEF;
  EXPECT_EQ(rs_create_context(&untouched), RS_ERR_NO_FREE_CONTEXT);
  EXPECT_EQ(untouched, 0xBEEF);
  // Exactly one ERROR line since the mark, so the refusal is logged once.
  EXPECT_EQ(log.countLines(mark, "ERROR create rshd failed, because not enough buffer"), 1u);

  // The refused creation used no number.
  ASSERT_EQ(rs_destory_context(live.front()), RS_SUCC);
  live.erase(live.begin());
  RSHD again = 0;
  ASSERT_EQ(rs_create_context(&again), RS_SUCC);
  // With the front erased, live.back() is the last handle created before the refusal; if it was
  // 36, the next creation gets 37, because the refused call took no number.
  EXPECT_EQ(again, static_cast<RSHD>(live.back() + 1));
  live.push_back(again);
  for (RSHD h : live)
    EXPECT_EQ(rs_destory_context(h), RS_SUCC);
}

TEST(RsapiContext, DestroyingTwiceAnswers1002WithItsWarnLine) {
  TraceLogFile& log = TraceLogFile::instance();
  const RSHD h = create();
  size_t mark = log.mark();
  ASSERT_EQ(rs_destory_context(h), RS_SUCC);
  EXPECT_EQ(log.countLines(mark, "INFO remove client, rshd=" + std::to_string(h)), 1u);
  mark = log.mark();
  EXPECT_EQ(rs_destory_context(h), RS_ERR_NO_CONTEXT);
  // since(mark) must equal this single line, so the failed destroy logs nothing else.
  EXPECT_EQ(log.since(mark), "WARN RSHD " + std::to_string(h) + " no found!\n");
  bool status = true;
  // A destroyed handle counts as unknown to every other call as well.
  EXPECT_EQ(rs_get_login_status(h, &status), RS_ERR_NO_CONTEXT);
}

TEST(RsapiContext, UninitializeDestroysEveryContextAndTheCountContinues) {
  TraceLogFile& log = TraceLogFile::instance();
  ASSERT_EQ(rs_initialize(), RS_SUCC);
  size_t mark = log.mark();
  // Uninitializing an empty table succeeds and writes no log line at all.
  EXPECT_EQ(rs_uninitialize(), RS_SUCC);  // empty table
  EXPECT_EQ(log.since(mark), "");

  const RSHD a = create(), b = create(), c = create();
  // b is gone before uninitialize, so only a and c are logged, in creation order.
  ASSERT_EQ(rs_destory_context(b), RS_SUCC);
  mark = log.mark();
  EXPECT_EQ(rs_uninitialize(), RS_SUCC);
  EXPECT_EQ(log.since(mark), "INFO remove client, rshd=" + std::to_string(a) +
                                 "\nINFO remove client, rshd=" + std::to_string(c) + "\n");
  for (RSHD h : {a, b, c}) {
    bool status = true;
    EXPECT_EQ(rs_get_login_status(h, &status), RS_ERR_NO_CONTEXT) << h;
    EXPECT_EQ(rs_destory_context(h), RS_ERR_NO_CONTEXT) << h;
  }
  const RSHD d = create();
  // rs_uninitialize empties the table but does not reset the counter: d continues from c.
  EXPECT_EQ(d, static_cast<RSHD>(c + 1));
  EXPECT_EQ(rs_destory_context(d), RS_SUCC);
}

TEST(RsapiContext, NullOutArgumentsAnswer1002WithAWarnLine) {
  TraceLogFile& log = TraceLogFile::instance();
  size_t mark = log.mark();
  // A null out-pointer answers with the same code as an unknown handle, RS_ERR_NO_CONTEXT.
  EXPECT_EQ(rs_create_context(nullptr), RS_ERR_NO_CONTEXT);
  EXPECT_EQ(log.countLines(mark, "WARN rs_create_context: null pointer argument."), 1u);

  ScopedContext ctx;
  ASSERT_TRUE(ctx.created());
  // Every WARN line below ends with this text, which names the handle.
  const std::string suffix = ": null pointer argument, RSHD " + std::to_string(ctx.handle()) + ".";
  struct NullCase {
    const char* name;
    // Plain function pointer: the table's lambdas capture nothing, so each converts to one.
    int (*call)(RSHD);
  };
  const NullCase cases[] = {
      {"rs_get_login_status", [](RSHD h) { return rs_get_login_status(h, nullptr); }},
      {"rs_login", [](RSHD h) { return rs_login(h, nullptr, 8899); }},
      {"rs_move_joint", [](RSHD h) { return rs_move_joint(h, nullptr, true); }},
      {"rs_forward_kin",
       [](RSHD h) {
         double q[6] = {0, 0, 0, 0, 0, 0};
         return rs_forward_kin(h, q, nullptr);
       }},
      {"rs_get_robot_end_speed", [](RSHD h) { return rs_get_robot_end_speed(h, nullptr); }},
      {"rs_move_rotate",
       [](RSHD h) {
         CoordCalibrate coord{};
         // The frame is valid; only the second pointer is null.
         return rs_move_rotate(h, &coord, nullptr, 0.1, true);
       }},
      {"rs_get_dynidentify_results_array",
       [](RSHD h) { return rs_get_dynidentify_results_array(h, nullptr, 3, nullptr); }},
  };
  for (const NullCase& c : cases) {
    mark = log.mark();
    EXPECT_EQ(c.call(ctx.handle()), RS_ERR_NO_CONTEXT) << c.name;
    // Exactly one matching WARN line per call; the whole log since the mark is printed on failure.
    EXPECT_EQ(log.countLines(mark, std::string("WARN ") + c.name + suffix), 1u)
        << c.name << ": " << log.since(mark);
  }
  // The user-coordinate plan treats a null record like an unknown handle.
  mark = log.mark();
  // This call logs the unknown-handle warning instead of the null-argument one.
  EXPECT_EQ(rs_set_user_coord(ctx.handle(), nullptr), RS_ERR_NO_CONTEXT);
  EXPECT_EQ(log.countLines(mark, "WARN robot service instance no found! by RSHD " +
                                     std::to_string(ctx.handle()) + "."),
            1u);
}

// Range checks: a value outside the range answers 1003 and leaves the
// process-wide profile as it was (read through a facade of its own).
TEST(RsapiRange, BlendRadiusAcceptsUpTo5CentimetresAndNothingAtOrBelowZero) {
  ScopedContext ctx;
  ServiceInterface profile;
  // Works on the process-wide profile that the facade below also reads and writes.
  ASSERT_EQ(rs_init_global_move_profile(ctx.handle()), RS_SUCC);
  struct Case {
    double radius;
    int result;
  };
  // 0.0500001 is refused, so 0.05 is the inclusive upper bound; 1e-6 passes but 0.0 does not, so
  // the lower bound is exclusive; -0.0 compares equal to 0.0 and is refused too.
  const Case cases[] = {{0.05, RS_SUCC}, {0.02, RS_SUCC}, {1e-6, RS_SUCC}, {0.0500001, 1003},
                        {0.06, 1003},    {0.0, 1003},     {-0.01, 1003},   {-0.0, 1003}};
  for (const Case& c : cases) {
    // Reset to 0.03 before each case, a value no case sets, so a refused call is seen as the value
    // left unchanged.
    profile.robotServiceSetGlobalBlendRadius(0.03f);
    EXPECT_EQ(rs_set_blend_radius(ctx.handle(), c.radius), c.result) << c.radius;
    EXPECT_EQ(profile.robotServiceGetGlobalBlendRadius(),
              c.result == RS_SUCC ? static_cast<float>(c.radius) : 0.03f)
        << c.radius;
  }
  // Restores the process-wide defaults so later tests start from them.
  profile.robotServiceInitGlobalMoveProfile();
}

TEST(RsapiRange, CircularLoopTimesAcceptsOneToAThousand) {
  ScopedContext ctx;
  ServiceInterface profile;
  struct Case {
    int times;
    int result;
  };
  const Case cases[] = {{1, RS_SUCC}, {1000, RS_SUCC}, {500, RS_SUCC}, {0, 1003},
                        {1001, 1003}, {-1, 1003},      {1 << 30, 1003}};
  for (const Case& c : cases) {
    // 7 is not among the accepted cases, so an unchanged 7 shows the refusal.
    profile.robotServiceSetGlobalCircularLoopTimes(7);
    EXPECT_EQ(rs_set_circular_loop_times(ctx.handle(), c.times), c.result) << c.times;
    EXPECT_EQ(profile.robotServiceGetGlobalCircularLoopTimes(), c.result == RS_SUCC ? c.times : 7)
        << c.times;
  }
  profile.robotServiceInitGlobalMoveProfile();
}

// 0 reads "succ", the text C callers compare with; every other code has its
// own description.
TEST(RsapiStrError, DescribesEachCodeByItsOwnText) {
  EXPECT_STREQ(rs_str_error(0), "succ");
  EXPECT_STREQ(rs_str_error(10001), "Failed.");
  EXPECT_STREQ(
      rs_str_error(10002),
      ServiceInterface().getErrDescByCode(kavi_robot_namespace::ErrCode_ParamError).c_str());
  EXPECT_STRNE(rs_str_error(1002), rs_str_error(1003));
  EXPECT_STREQ(rs_str_error(-5), "Unknown error code.");
  // EXPECT_EQ compares the two pointers here, so both calls must return the same buffer.
  EXPECT_EQ(rs_str_error(10007), rs_str_error(10007)) << "the text is static";
}

// After the counter has wrapped, a new context can share its handle with an
// older one; every lookup reaches the older one until it is destroyed.
class RsapiWrap : public SimFixture {};

TEST_F(RsapiWrap, AfterTheCounterWrapsTheOldestContextWithTheHandleWins) {
  const RSHD older = create();
  ASSERT_EQ(rs_login(older, "127.0.0.1", port()), RS_SUCC);
  // Each pass below uses one number. With older = 40 the passes take 41..65535 and then 0..39,
  // 65535 numbers in all, so the last is older-1 and the counter has gone all the way round.
  RSHD h = static_cast<RSHD>(older + 1);
  for (int i = 0; i < 65535; ++i) {
    ASSERT_EQ(rs_create_context(&h), RS_SUCC);
    ASSERT_EQ(rs_destory_context(h), RS_SUCC);
  }
  ASSERT_EQ(h, static_cast<RSHD>(older - 1));
  const RSHD newer = create();
  // The next number is older again while the older context is still live.
  ASSERT_EQ(newer, older);

  bool connected = false;
  ASSERT_EQ(rs_get_login_status(older, &connected), RS_SUCC);
  // Only the older context logged in, so connected = true proves the lookup found it and not the
  // newer one.
  EXPECT_TRUE(connected) << "the lookup reached the newer context";

  // Destroying removes the older one first; then the newer one answers.
  ASSERT_EQ(rs_destory_context(older), RS_SUCC);
  // Now the handle reaches the newer context, which never logged in.
  ASSERT_EQ(rs_get_login_status(older, &connected), RS_SUCC);
  EXPECT_FALSE(connected);
  EXPECT_EQ(rs_destory_context(older), RS_SUCC);
  // A third destroy finds neither context.
  EXPECT_EQ(rs_destory_context(older), RS_ERR_NO_CONTEXT);
  const RSHD after = create();
  // The counter goes on after the shared number.
  EXPECT_EQ(after, static_cast<RSHD>(older + 1));
  EXPECT_EQ(rs_destory_context(after), RS_SUCC);
}

}  // namespace

// Result-code descriptions and the controller error-info translation.
#include "ErrorInfoService.h"

#include <libconfig.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "RobotTraceLog.h"

using namespace kavi_robot_namespace;

namespace {

// The relative path is resolved against the process's working directory at each read.
constexpr const char* kErrorInfoConfigFile = "./config/robot_error_info.conf";

// Guards the one-time fill of S_errInfoDescMaping across every thread that constructs the service
// or asks for a description.
std::once_flag g_descTableOnce;

// config_destroy frees the settings libconfig parsed, then delete frees the config_t that
// ResolveRobotErrorInfo allocated with new. The unique_ptr runs both on every return, including
// the early return after a failed read.
struct ConfigDeleter {
  void operator()(config_t* cfg) const {
    config_destroy(cfg);
    delete cfg;
  }
};

// "0x%02X": upper-case, at least two digits (0x05, 0x1A5).
std::string hexText(unsigned value) {
  // 16 bytes fit "0x", eight hex digits of a 32-bit value and the terminator. The bit-fields
  // passed here need at most four digits, as in "0xFFFF".
  char text[16];
  snprintf(text, sizeof(text), "0x%02X", value);
  return std::string(text);
}

// Adds member name: {"0xNN": description} when the file describes the value
// at path, otherwise the plain hexadecimal text.
void addDescribedMember(rapidjson::Document& doc,
                        const config_t* cfg,
                        const char* name,
                        const std::string& path,
                        unsigned value) {
  // Keys and values are copied into the document's allocator, so the member does not point into
  // libconfig's storage or the local hex string.
  auto& alloc = doc.GetAllocator();
  const std::string hex = hexText(value);
  const char* description = nullptr;
  rapidjson::Value member;
  // A path that is missing or holds a non-string setting falls to the plain hexadecimal form.
  if (config_lookup_string(cfg, path.c_str(), &description) == CONFIG_TRUE &&
      description != nullptr) {
    member.SetObject();
    member.AddMember(rapidjson::Value(hex.c_str(), alloc), rapidjson::Value(description, alloc),
                     alloc);
  } else {
    member.SetString(hex.c_str(), alloc);
  }
  // StringRef does not copy name, which is acceptable because every name comes from a string
  // literal in fields[]. AddMember moves member into the document.
  doc.AddMember(rapidjson::StringRef(name), member, alloc);
}

// Each value is cast to unsigned to match %X.
// lookupPath("err_class_0x%02X.robot_error_code_0x%02X", 3, 0x1A5) gives
// "err_class_0x03.robot_error_code_0x1A5". A path longer than 95 characters is cut short by
// snprintf.
template <typename... Values>
std::string lookupPath(const char* format, Values... values) {
  char path[96];
  snprintf(path, sizeof(path), format, static_cast<unsigned>(values)...);
  return std::string(path);
}

}  // namespace

std::map<RobotErrorCode, std::string> ErrorInfoService::S_errInfoDescMaping;
std::atomic<bool> ErrorInfoService::S_isInitInfoDescMaping{false};

ErrorInfoService::ErrorInfoService() {
  initErrInfoDescMaping();
}

void ErrorInfoService::initErrInfoDescMaping() {
  std::call_once(g_descTableOnce, [] {
    S_errInfoDescMaping = {
        {ErrnoSucc, "Success."},
        {ErrCode_Base, "Error number base value."},
        {ErrCode_Failed, "Failed."},
        {ErrCode_ParamError, "Parameter error."},
        {ErrCode_ConnectSocketFailed, "Socket connect failed."},
        {ErrCode_SocketDisconnect, "Socket disconnect."},
        {ErrCode_CreateRequestFailed, "Create request failed."},
        {ErrCode_RequestRelatedVariableError, "Internal variable error."},
        {ErrCode_RequestTimeout, "Request timeout."},
        {ErrCode_SendRequestFailed, "Send request error."},
        {ErrCode_ResponseInfoIsNULL, "Response is NULL."},
        {ErrCode_ResolveResponseFailed, "Resolve response failed."},
        {ErrCode_FkFailed, "forward kin failed."},
        {ErrCode_IkFailed, "inverse kin failed."},
        {ErrCode_ToolCalibrateError, "Tool calibration error."},
        {ErrCode_ToolCalibrateParamError, "Tool calibration parameter error."},
        {ErrCode_CoordinateSystemCalibrateError, "Coordinate system calibration error."},
        {ErrCode_BaseToUserConvertFailed, "Base coordinate to user coordinate error."},
        {ErrCode_UserToBaseConvertFailed, "User coordinate to base coordinate error."},
        {ErrCode_MotionRelatedVariableError, "Motion-related variable error."},
        {ErrCode_MotionRequestFailed, "Motion-related request error."},
        {ErrCode_CreateMotionRequestFailed, "Motion-related create request error."},
        {ErrCode_MotionInterruptedByEvent, "The movement was interrupted by the event."},
        {ErrCode_MotionWaypointVetorSizeError, "Waypoint vector length issue."},
        {ErrCode_ResponseReturnError, "There is an error message in the response."},
        {ErrCode_RealRobotNoExist, "Real robotic arm does not exist."},
        {ErrCode_moveControlSlowStopFailed, "call slowStop return error."},
        {ErrCode_moveControlFastStopFailed, "call fastStop return error."},
        {ErrCode_moveControlPauseFailed, "call pause return error."},
        {ErrCode_moveControlContinueFailed, "call continue return error."},
    };
    // The release store pairs with the acquire load in getErrDescByCode, so a thread that sees
    // true also sees the filled map.
    S_isInitInfoDescMaping.store(true, std::memory_order_release);
  });
}

std::string ErrorInfoService::getErrDescByCode(RobotErrorCode code) {
  // Once the flag is set, the call_once step is skipped. Before that, it blocks until the table is
  // filled.
  if (!S_isInitInfoDescMaping.load(std::memory_order_acquire)) {
    initErrInfoDescMaping();
  }
  auto it = S_errInfoDescMaping.find(code);
  return it == S_errInfoDescMaping.end() ? std::string() : it->second;
}

int ErrorInfoService::robotErrorInfoNotifyEventResolve(const std::string& source,
                                                       std::string& dest) {
  rapidjson::Document doc;
  // Iterative: the text comes from the wire, and a recursive parse of deep
  // nesting would overflow the receive thread's stack.
  doc.Parse<rapidjson::kParseIterativeFlag>(source.c_str(), source.size());
  // Arrays, numbers and strings parse without error but are rejected here, since FindMember needs
  // an object.
  if (doc.HasParseError() || !doc.IsObject()) {
    return ErrCode_Failed;
  }

  RobotErrorInfo info;
  // Zeroing the whole struct also clears the unnamed 20-bit gap, so every field starts at 0 before
  // any member is read.
  std::memset(&info, 0, sizeof(info));
  int result = ErrnoSucc;
  // Every member is examined even after a failure; any one missing or
  // non-integer member fails the whole translation.
  auto readMember = [&](const char* name, int& out) {
    auto it = doc.FindMember(name);
    // IsInt is false for fractions such as 1.5 and for integers outside the int range, so these
    // fail the translation too.
    if (it == doc.MemberEnd() || !it->value.IsInt()) {
      result = ErrCode_Failed;
      return false;
    }
    out = it->value.GetInt();
    return true;
  };
  int value = 0;
  // Bit-field assignment keeps the low bits of each value.
  if (readMember("src", value))
    info.src = static_cast<uint32_t>(value);
  // A negative value wraps on the cast and then keeps its low bits: -1 becomes stop_model 15.
  if (readMember("stop_model", value))
    info.stop_model = static_cast<uint32_t>(value);
  if (readMember("err_type", value))
    info.err_type = static_cast<uint32_t>(value);
  if (readMember("err_class", value))
    info.err_class = static_cast<uint32_t>(value);
  if (readMember("err_code", value))
    info.err_code = static_cast<uint32_t>(value);
  if (readMember("err_node", value))
    info.err_node = static_cast<uint32_t>(value);

  if (result != ErrnoSucc) {
    return ErrCode_Failed;
  }
  // A failure in ResolveRobotErrorInfo leaves dest untouched as well.
  return ResolveRobotErrorInfo(info, dest);
}

int ErrorInfoService::ResolveRobotErrorInfo(const RobotErrorInfo& robotErrInfo,
                                            std::string& jsonText) {
  std::unique_ptr<config_t, ConfigDeleter> cfg(new config_t);
  config_init(cfg.get());
  // The file is parsed on every call, so edits to it apply to the next error event without a
  // restart.
  if (config_read_file(cfg.get(), kErrorInfoConfigFile) != CONFIG_TRUE) {
    // Both libconfig error strings may be null; the ternaries keep %s from receiving a null
    // pointer.
    const char* file = config_error_file(cfg.get());
    const char* text = config_error_text(cfg.get());
    kavi_robot_logtrace::W_ERROR("%s %s:%d - %s", kErrorInfoConfigFile, file ? file : "",
                                 config_error_line(cfg.get()), text ? text : "");
    return ErrCode_Failed;
  }

  // Output order; the code is looked up within its class.
  const unsigned errClass = robotErrInfo.err_class;
  // The array order fixes the output member order, because rapidjson keeps insertion order.
  // err_code is looked up in its class's group, while err_node always uses the err_class_node
  // group.
  const struct {
    const char* name;
    std::string path;
    unsigned value;
  } fields[] = {
      {"src", lookupPath("error_src.src_0x%02X", robotErrInfo.src), robotErrInfo.src},
      {"stop_model", lookupPath("stop_model.stop_model_0x%02X", robotErrInfo.stop_model),
       robotErrInfo.stop_model},
      {"err_type", lookupPath("err_type.err_type_0x%02X", robotErrInfo.err_type),
       robotErrInfo.err_type},
      {"err_class", lookupPath("err_class.err_class_0x%02X", errClass), errClass},
      {"err_node", lookupPath("err_class_node.joint_error_node_0x%02X", robotErrInfo.err_node),
       robotErrInfo.err_node},
      {"err_code",
       lookupPath("err_class_0x%02X.robot_error_code_0x%02X", errClass, robotErrInfo.err_code),
       robotErrInfo.err_code},
  };
  rapidjson::Document doc;
  doc.SetObject();
  for (const auto& field : fields) {
    addDescribedMember(doc, cfg.get(), field.name, field.path, field.value);
  }

  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // Writer emits compact JSON with no whitespace between members.
  doc.Accept(writer);
  // The size is passed explicitly, so the text is copied exactly and not cut at an embedded zero
  // byte.
  jsonText.assign(buffer.GetString(), buffer.GetSize());
  return ErrnoSucc;
}

// Reply building of the simulated controller.
#include "SimReplies.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cmath>
#include <cstdio>

#include "SimArm.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace kavisim {

namespace gp = google::protobuf;
namespace pbc = kavi::robot::common;
namespace pbm = kavi::robot::communication;

namespace {

// Sets every required field that is still missing to its zero value, so that
// any response the simulator builds parses on the client.
void fillRequired(gp::Message* m) {
  // Walks the message's fields through reflection. It recurses into every element of a repeated
  // message field, and into a singular message field that is required or already present, so
  // nested required fields get filled too.
  const gp::Descriptor* d = m->GetDescriptor();
  const gp::Reflection* r = m->GetReflection();
  for (int i = 0; i < d->field_count(); ++i) {
    const gp::FieldDescriptor* f = d->field(i);
    if (f->is_repeated()) {
      // Repeated scalar fields are left untouched, since an empty repeated field never makes a
      // message uninitialised.
      if (f->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE)
        for (int k = 0; k < r->FieldSize(*m, f); ++k)
          fillRequired(r->MutableRepeatedMessage(m, f, k));
      continue;
    }
    if (f->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE) {
      // An absent optional submessage is skipped, because MutableMessage would create it. A
      // required one is created here and then filled.
      if (f->is_required() || r->HasField(*m, f))
        fillRequired(r->MutableMessage(m, f));
      continue;
    }
    // Only required scalar fields that are still unset get a value; values already set are kept.
    if (!f->is_required() || r->HasField(*m, f))
      continue;
    switch (f->cpp_type()) {
      case gp::FieldDescriptor::CPPTYPE_INT32:
        r->SetInt32(m, f, 0);
        break;
      case gp::FieldDescriptor::CPPTYPE_INT64:
        r->SetInt64(m, f, 0);
        break;
      case gp::FieldDescriptor::CPPTYPE_UINT32:
        r->SetUInt32(m, f, 0);
        break;
      case gp::FieldDescriptor::CPPTYPE_UINT64:
        r->SetUInt64(m, f, 0);
        break;
      case gp::FieldDescriptor::CPPTYPE_DOUBLE:
        r->SetDouble(m, f, 0);
        break;
      case gp::FieldDescriptor::CPPTYPE_FLOAT:
        r->SetFloat(m, f, 0);
        break;
      case gp::FieldDescriptor::CPPTYPE_BOOL:
        r->SetBool(m, f, false);
        break;
      case gp::FieldDescriptor::CPPTYPE_ENUM:
        // An enum gets its first declared value, which need not be numerically zero.
        r->SetEnum(m, f, f->enum_type()->value(0));
        break;
      case gp::FieldDescriptor::CPPTYPE_STRING:
        r->SetString(m, f, "");
        break;
      default:
        break;
    }
  }
}

}  // namespace

// Handles three cases: the common response is filled directly, general data through its first
// errorInfo entry, and any other message through reflection by the field names errorCode and
// errorInfo.
std::string finish(gp::Message& m, int code, const std::string& text) {
  // The replies most queries get, built with the generated accessors: no
  // reflection unless a required field is still missing.
  if (auto* common = dynamic_cast<pbm::ProtoRobotCommonResponse*>(&m)) {
    common->set_errorcode(code);
    common->set_errormsg(text);
    return common->SerializeAsString();
  }
  // Reusing the first errorInfo entry means a second call overwrites that entry instead of
  // appending another.
  if (auto* general = dynamic_cast<pbm::ProtoCommunicationGeneralData*>(&m)) {
    pbm::ProtoRobotCommonResponse* info =
        general->errorinfo_size() > 0 ? general->mutable_errorinfo(0) : general->add_errorinfo();
    info->set_errorcode(code);
    info->set_errormsg(text);
    if (!general->IsInitialized())
      fillRequired(general);
    return general->SerializeAsString();
  }
  const gp::Descriptor* d = m.GetDescriptor();
  const gp::Reflection* r = m.GetReflection();
  gp::Message* info = nullptr;
  // A message with its own errorCode field is treated as the error record itself. Otherwise
  // errorInfo is used, taking its first entry when it is repeated.
  if (d->FindFieldByName("errorCode")) {
    info = &m;
  } else if (const gp::FieldDescriptor* f = d->FindFieldByName("errorInfo")) {
    if (f->is_repeated())
      info = r->FieldSize(m, f) > 0 ? r->MutableRepeatedMessage(&m, f, 0) : r->AddMessage(&m, f);
    else
      info = r->MutableMessage(&m, f);
  }
  // A message with neither field gets only the required-field fill below.
  if (info) {
    const gp::Descriptor* id = info->GetDescriptor();
    info->GetReflection()->SetInt32(info, id->FindFieldByName("errorCode"), code);
    info->GetReflection()->SetString(info, id->FindFieldByName("errorMsg"), text);
  }
  // Runs even when the message is already initialised, which is harmless because only unset
  // required fields are touched.
  fillRequired(&m);
  return m.SerializeAsString();
}

// A fresh common response, so it takes the first branch of finish.
std::string commonText(int code, const std::string& text) {
  pbm::ProtoRobotCommonResponse m;
  return finish(m, code, text);
}

// The reply has no after effect and is not silent. Its text is the reason, and the refused flag
// and code tell the dispatcher to build the error answer.
SimReply refuse(int type, int code, const std::string& why) {
  std::fprintf(stderr, "kavi-sim: command %d refused with code %d: %s\n", type, code, why.c_str());
  SimReply reply(why);
  reply.refused = true;
  reply.code = code;
  return reply;
}

// Each value is cast to an unsigned integer, so 1.0 becomes 1; the analog list below keeps it as a
// float.
std::string digitalEntries(const std::vector<IoEntry>& entries, int type) {
  pbm::ProtoCommunicationRobotDiagnosisIOData m;
  m.set_type(type);
  for (const IoEntry& e : entries) {
    auto* d = m.add_iodesc();
    d->set_addr(static_cast<uint32_t>(e.addr));
    d->set_type(static_cast<uint32_t>(e.type));
    d->set_value(static_cast<uint32_t>(e.value));
  }
  return finish(m);
}

std::string analogEntries(const std::vector<IoEntry>& entries, int type) {
  pbm::ProtoCommunicationRobotAnalogIOData m;
  m.set_type(type);
  for (const IoEntry& e : entries) {
    auto* d = m.add_iodesc();
    d->set_addr(static_cast<uint32_t>(e.addr));
    d->set_type(static_cast<uint32_t>(e.type));
    d->set_value(static_cast<float>(e.value));
  }
  return finish(m);
}

// The type is always 1. Integers go to property1 and flags to property2, each in the given order.
std::string generalData(std::vector<int> ints, std::vector<bool> flags) {
  pbm::ProtoCommunicationGeneralData m;
  m.set_type(1);
  for (int v : ints)
    m.add_property1(v);
  for (bool b : flags)
    m.add_property2(b);
  return finish(m);
}

std::string ioEventText(int addr, double value) {
  char buf[96];
  // For example, address 3 and value 0.5 give {"addr":3,"value":0.5}. Ninety-six bytes hold any
  // int together with a %g value.
  std::snprintf(buf, sizeof(buf), "{\"addr\":%d,\"value\":%g}", addr, value);
  return buf;
}

std::string jointStatusText(const ArmSnapshot& s, int32_t number) {
  // Currents from the arm's dynamics; 48 V bus while powered.
  pbc::ProtoRobotAllJointStatusResponse m;
  m.set_jointcount(6);
  for (int j = 0; j < 6; ++j) {
    auto* js = m.add_jointstatus();
    // The current is rounded to the nearest integer, while the speed is truncated toward zero by
    // the casts below.
    const double current = std::round(s.current[j]);
    double rpm =
        s.velocity[j] * 60.0 / (2 * 3.14159265358979323846) * 100.0;  // behind a 1:100 gear
    js->set_jointcurrenti(static_cast<int32_t>(current));
    js->set_jointspeedmoto(static_cast<int32_t>(rpm));
    js->set_jointposj(static_cast<float>(s.joints[j]));
    js->set_jointcurvol(s.powered ? 48.0f : 0.0f);
    // For example, joint 6 (j = 5) while powered reads 34 + 4 + 2 = 40.
    js->set_jointcurtemp(static_cast<float>(34.0 + 0.8 * j + (s.powered ? 2.0 : 0.0)));
    js->set_jointtagcurrenti(static_cast<int32_t>(current));
    js->set_jointtagspeedmoto(static_cast<float>(rpm));
    js->set_jointtagposj(static_cast<float>(s.joints[j]));
    js->set_jointerrornum(0);
  }
  // Applied after the loop, so the number replaces joint 1's rounded target current.
  if (number >= 0)
    m.mutable_jointstatus(0)->set_jointtagcurrenti(number);
  return finish(m);
}

std::string jointAngleText(const ArmSnapshot& s) {
  pbc::ProtoJointAngleResponse m;
  auto* a = m.mutable_jointangle();
  a->set_joint1(s.joints[0]);
  a->set_joint2(s.joints[1]);
  a->set_joint3(s.joints[2]);
  a->set_joint4(s.joints[3]);
  a->set_joint5(s.joints[4]);
  a->set_joint6(s.joints[5]);
  return finish(m);
}

}  // namespace kavisim

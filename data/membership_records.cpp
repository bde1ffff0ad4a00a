/*
 * Turns a JSON answer into a "<;>"-joined record, driven by a table of field names and forms. Each
 * public reader passes its own table to ReadRecord, which collects the values by table position
 * and then joins them, so the order of members in the answer has no effect.
 */
#include "data/membership_records.h"

#include <array>
#include <span>
#include <vector>

#include "data/json_tree.h"

namespace orvu {
namespace {

enum class FieldForm {
  Integer,  // the integer view in decimal
  Text,     // the string value; any other value leaves the field empty
};

struct RecordField {
  const char* name;
  FieldForm form;
};

// The order of the entries is the order of the fields in the record.
constexpr std::array<RecordField, 4> kUserInfoFields{{
    {"usertype", FieldForm::Integer},
    {"storagesize", FieldForm::Integer},
    {"trafficsize", FieldForm::Integer},
    {"balance", FieldForm::Text},
}};

constexpr std::array<RecordField, 2> kOfficeUserInfoFields{{
    {"usertype", FieldForm::Integer},
    {"expiredate", FieldForm::Text},
}};

std::string FieldValue(const cJSON& member, FieldForm form) {
  // A present member that is neither number nor true gives "0" here, unlike a missing one, which
  // stays empty.
  if (form == FieldForm::Integer) return IntToText(IntegerValue(member));
  const char* text = StringValue(member);
  return text != nullptr ? std::string(text) : std::string();
}

WideString ReadRecord(const std::string& ansiAnswer, std::span<const RecordField> fields) {
  std::vector<std::string> values(fields.size());
  const JsonTree root = ParseJson(ansiAnswer);
  if (root && cJSON_IsObject(root.get())) {
    for (const cJSON* member = root->child; member != nullptr; member = member->next) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (HasName(*member, fields[i].name)) values[i] = FieldValue(*member, fields[i].form);
      }
    }
  }
  // Joined even when parsing failed, so the number of separators is constant:
  // {"balance":"5","usertype":2} gives "2<;><;><;>5<;>".
  WideString record;
  for (const std::string& value : values) {
    record += AnsiToWide(value);
    record += NETSDK_TEXT("<;>");
  }
  return record;
}

}  // namespace

WideString ReadUserInfoRecord(const std::string& ansiAnswer) {
  return ReadRecord(ansiAnswer, kUserInfoFields);
}

WideString ReadOfficeUserInfoRecord(const std::string& ansiAnswer) {
  return ReadRecord(ansiAnswer, kOfficeUserInfoFields);
}

}  // namespace orvu

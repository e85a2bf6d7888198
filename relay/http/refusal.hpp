// Why the relay turns a request down, and the status and French sentence each reason is answered with.
// Storage and API both speak in these reasons; only the API turns them into HTTP.
#pragma once

#include <string_view>
#include <utility>
#include <variant>

namespace velune::relay {

enum class Refusal {
  // Credentials.
  AuthMissing,
  TokenUnknown,
  DeviceRevoked,
  SecretMissing,
  SecretUnknown,
  // Rights.
  PushMismatch,
  InviteOtherProfile,
  RevokeNotOwner,
  LabelOtherProfile,
  // Absent things.
  UnknownPath,
  InvitationUnknown,
  DeviceUnknown,
  MediaAbsent,
  MethodNotAllowed,
  // Clashes with what is stored.
  SecretUsed,
  SpaceExists,
  DeviceExists,
  TokenExists,
  CodeExists,
  RevokeSelf,
  LastOwner,
  KeyEpochOld,
  KeyEpochUnknown,
  KeyEpochStale,
  // Invitations past their single use.
  InvitationUsed,
  InvitationExpired,
  InvitationCancelled,
  // Request shape.
  BodyNotJson,
  BodyNotObject,
  BodyTooComplex,
  CursorInvalid,
  MediaIdInvalid,
  VariantInvalid,
  MediaEmpty,
  InvitationAlreadyExpired,
  TooLarge,
  // Quotas of one space.
  QuotaDevices,
  QuotaInvitations,
  QuotaSnapshots,
  QuotaMedia,
  TransferCoding,
  // The relay's own fault.
  StorageFailed,
  Internal,
};

struct ErrorAnswer {
  unsigned status;
  std::string_view text;
};

ErrorAnswer answerFor(Refusal reason);

// A value or the reason it could not be had; expected failures never travel as exceptions.
template <class T>
class Outcome {
 public:
  Outcome(T value) : v_(std::move(value)) {}
  Outcome(Refusal reason) : v_(reason) {}

  explicit operator bool() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  Refusal refusal() const { return std::get<1>(v_); }

 private:
  std::variant<T, Refusal> v_;
};

// The value of outcomes that only succeed or fail.
struct Done {};

}  // namespace velune::relay

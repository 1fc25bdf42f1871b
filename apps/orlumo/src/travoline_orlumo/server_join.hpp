#pragma once
// Pairing this computer with a library server by invitation or by asking to join and waiting for
// the admin, inviting another device, leaving, and the join links the application is opened
// with. Every wait (the approval's, a pause, leaving's bound) runs on the clock of `clock_seam`.
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/clock.hpp"
#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "base/seam.hpp"
#include "library_client/join.hpp"
#include "library_client/link.hpp"
#include "library_client/pairing.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "shell/app.hpp"
#include "travoline_orlumo/server.hpp"

namespace travoline_orlumo::server {


// ---- Refusals -------------------------------------------------------------------------------

enum class PairRefusal { badAddress, unreachable, badCode, wrongCode, nameTaken, badName, notInvited, busy, keychain, failed };
constexpr auto names_of(PairRefusal) {
  return base::names<PairRefusal>({{PairRefusal::badAddress, "badAddress"},
                                   {PairRefusal::unreachable, "unreachable"},
                                   {PairRefusal::badCode, "badCode"},
                                   {PairRefusal::wrongCode, "wrongCode"},
                                   {PairRefusal::nameTaken, "nameTaken"},
                                   {PairRefusal::badName, "badName"},
                                   {PairRefusal::notInvited, "notInvited"},
                                   {PairRefusal::busy, "busy"},
                                   {PairRefusal::keychain, "keychain"},
                                   {PairRefusal::failed, "failed"}});
}
inline std::string_view code(PairRefusal r) { return base::code_of(r); }

enum class JoinRefusal {
  badAddress,
  unreachable,
  nameTaken,
  badName,
  busy,
  turnedAway,
  ranOut,
  notTheServer,
  notAsked,
  keychain,
  failed
};
constexpr auto names_of(JoinRefusal) {
  return base::names<JoinRefusal>({{JoinRefusal::badAddress, "badAddress"},
                                   {JoinRefusal::unreachable, "unreachable"},
                                   {JoinRefusal::nameTaken, "nameTaken"},
                                   {JoinRefusal::badName, "badName"},
                                   {JoinRefusal::busy, "busy"},
                                   {JoinRefusal::turnedAway, "turnedAway"},
                                   {JoinRefusal::ranOut, "ranOut"},
                                   {JoinRefusal::notTheServer, "notTheServer"},
                                   {JoinRefusal::notAsked, "notAsked"},
                                   {JoinRefusal::keychain, "keychain"},
                                   {JoinRefusal::failed, "failed"}});
}
inline std::string_view code(JoinRefusal r) { return base::code_of(r); }

enum class ServerRefusal { notPaired, unpaired, unreachable, failed };
constexpr auto names_of(ServerRefusal) {
  return base::names<ServerRefusal>({{ServerRefusal::notPaired, "notPaired"},
                                     {ServerRefusal::unpaired, "unpaired"},
                                     {ServerRefusal::unreachable, "unreachable"},
                                     {ServerRefusal::failed, "failed"}});
}
inline std::string_view code(ServerRefusal r) { return base::code_of(r); }

// The clock the waits of joining, leaving and enrolment run on; tests put a virtual one.
base::Seam<base::clock::Clock>& clock_seam();

// ---- The forced server ----------------------------------------------------------------------

// The key the forced preferences expect at this address: their key when they name this very
// address (same host bytes, same port), else none.
std::optional<library_client::fingerprint::Fingerprint> expected_at(const library_client::address::Address& address);
// A pairing is managed when the forced preferences name its address and, when they give a key,
// it holds that key: a pairing with another certificate keeps Leave and its own pin.
bool managed_pairing(const library_client::address::Address& address, const library_client::fingerprint::Fingerprint& fingerprint);

// ---- A cancel signal ------------------------------------------------------------------------

// Fired once, it stays fired: every waiter on it, now or later, ends.
class Cancel {
 public:
  void fire();
  bool fired() const;
  // Waits on `clock` until `ready()` holds, the signal fires or `deadline` passes; true when the
  // signal fired. A deadline of never waits without the clock.
  bool wait(base::clock::Clock& clock, base::clock::Instant deadline, const std::function<bool()>& ready);
  // Wakes the waiters to ask `ready()` again.
  void poke();

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any cv_;
  bool fired_ = false;
};

// ---- Pairing by invitation ------------------------------------------------------------------

// First contact and the invitation proof. With an expected key another one is "notInvited"
// before any request; the trust then kept is that key, pinned.
std::expected<library_client::tls::Seen, PairRefusal> proven(const library_client::address::Address& address,
                                                 const library_client::invitation::Invitation& invitation,
                                                 const std::optional<library_client::fingerprint::Fingerprint>& expected);
// The pair request alone, pinned to `seen`.
std::expected<library_client::pairing::Paired, PairRefusal> pair_with(const library_client::address::Address& address, std::string_view code,
                                                          std::string_view device, const library_client::tls::Seen& seen);
std::expected<library_client::pairing::Paired, PairRefusal> invited(const library_client::address::Address& address,
                                                        const library_client::invitation::Invitation& invitation,
                                                        std::string_view device,
                                                        const std::optional<library_client::fingerprint::Fingerprint>& expected);
// "join_by_invitation": the arguments checked before anything is sent, then pairing and keeping it.
std::expected<ServerView, PairRefusal> join_by_invitation(const shell::App& app, std::string_view address,
                                                          std::string_view code, std::string_view device);

// ---- Asking to join -------------------------------------------------------------------------

// What asking gave: the request, the six digits to compare and the server's name.
struct Pending {
  std::shared_ptr<const library_client::join::Joining> joining;
  std::string code;
  std::string server_name;
};

// The pending ask-to-join, between "ask_to_join" and the end of its wait.
struct Asked {
  std::string device;
  Pending pending;
  std::shared_ptr<Cancel> cancel;
};
struct AskedSlot {
  std::mutex mutex;
  std::optional<Asked> asked;
};
AskedSlot& ASKED();
// ASKED, locked while the guard lives.
class AskedGuard {
 public:
  explicit AskedGuard(AskedSlot& slot) : lock_(slot.mutex), slot_(slot) {}
  std::optional<Asked>& operator*() { return slot_.asked; }
  std::optional<Asked>* operator->() { return &slot_.asked; }

 private:
  std::unique_lock<std::mutex> lock_;
  AskedSlot& slot_;
};
AskedGuard asked();

// The join request at first contact; a forced key for this address is the only one its
// handshake takes ("notTheServer").
std::expected<Pending, JoinRefusal> asked_to_join(const library_client::address::Address& address, std::string_view device);
// Takes the pending ask out and ends every wait on it.
void cancel_join();

struct JoinView {
  std::string serverName;
  std::string code;  // "123 456"
  bool operator==(const JoinView&) const = default;
};
const base::json::Fields<JoinView>& json_fields(std::type_identity<JoinView>);

// "ask_to_join": the pending ask cancelled first, whatever the arguments.
std::expected<JoinView, JoinRefusal> ask_to_join(std::string_view address, std::string_view device);

using WaitAnswer = std::expected<library_client::join::Joining::Answer, library_client::error::Error>;
// One wait request as a blocking job against the cancel signal; none when the signal came first
// (the request's answer is dropped when it comes).
std::optional<WaitAnswer> wait_or_cancel(const std::shared_ptr<const library_client::join::Joining>& joining,
                                         const std::shared_ptr<Cancel>& cancel);
// A pause against the cancel signal; true when the signal came first.
bool pause_or_cancel(Cancel& cancel, base::clock::Duration pause);

inline constexpr base::clock::Duration kApprovalWithin = std::chrono::seconds(600);
inline constexpr base::clock::Duration kUnreachablePause = std::chrono::seconds(3);
// A server answering "waiting" at once still gets no more than a request a second.
inline constexpr base::clock::Duration kPollsApart = std::chrono::seconds(1);

// How an approval wait ended.
enum class Approval { letIn, cancelled, ranOut, turnedAway, notTheServer, failed };
struct Approved {
  Approval outcome = Approval::failed;
  std::optional<library_client::pairing::Paired> paired;  // when let in
};
// Wait requests until the server decides, the request is gone, it stayed unreachable past
// 600 s, or the signal fires.
Approved approval(const std::shared_ptr<const library_client::join::Joining>& joining, const std::shared_ptr<Cancel>& cancel);

// "wait_to_join".
std::expected<ServerView, JoinRefusal> wait_to_join(const shell::App& app);

// ---- Inviting and leaving -------------------------------------------------------------------

struct InviteView {
  std::string code;  // "ABCD-EFGH-JKMN"
  std::string link;
  std::optional<std::string> server;
  std::string address;
  std::uint32_t hours = 24;
  bool operator==(const InviteView&) const = default;
};
const base::json::Fields<InviteView>& json_fields(std::type_identity<InviteView>);

std::expected<InviteView, ServerRefusal> invite_server(const shell::App& app);

inline constexpr base::clock::Duration kLeaveWithin = std::chrono::seconds(5);
// Tells the server, for 5 s at most, then forgets it here; a managed pairing stays.
void unpair_server(const shell::App& app);

// ---- Join links -----------------------------------------------------------------------------

// The join link the Settings page takes, the last one opened.
struct LinkSlot {
  std::mutex mutex;
  std::optional<library_client::link::JoinLink> link;
};
LinkSlot& LINK();
// Keeps the link (replacing an earlier one), shows Settings at its "library" section and tells
// the page, from a task, with "settings://join-link".
void open_join_link(const shell::App& app, library_client::link::JoinLink link);

struct JoinLinkView {
  std::string address;
  std::optional<std::string> code;  // display form
  bool operator==(const JoinLinkView&) const = default;
};
const base::json::Fields<JoinLinkView>& json_fields(std::type_identity<JoinLinkView>);
// Takes the waiting link out; none when none waits.
std::optional<JoinLinkView> opened_join_link();

// "computer_name", "ask_to_join", "wait_to_join", "cancel_join", "join_by_invitation",
// "invite_server", "unpair_server", "opened_join_link".
void register_joining(recorder_core::commands::Bodies& bodies);

// Tests only: no pending ask and no waiting link.
void reset_joining_for_tests();

}  // namespace travoline_orlumo::server

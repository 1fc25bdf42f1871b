#include "library_client/client.hpp"

#include "base/ascii.hpp"
#include "library_client/digest.hpp"
#include "pqz/contract.hpp"

namespace library_client::client {

namespace {

Error malformed() { return Error{Error::Malformed{}}; }

// A JSON answer: accepted, read within its cap and parsed.
template <class Message>
std::expected<Message, Error> json_answer(std::expected<transport::Answer, Error> answer,
                                          std::initializer_list<std::uint16_t> accepted, std::uint64_t cap) {
  auto body = body_of(std::move(answer), accepted, cap);
  if (!body) return std::unexpected(body.error());
  auto message = wire::read<Message>(*body);
  if (!message) return std::unexpected(malformed());
  return std::move(*message);
}

std::expected<void, Error> no_content(std::expected<transport::Answer, Error> answer) {
  if (!answer) return std::unexpected(answer.error());
  if (auto ok = expect(std::move(*answer), {204}); !ok) return std::unexpected(ok.error());
  return {};
}

}  // namespace

std::uint64_t default_body_cap() {
  const pqz::contract::Caps& caps = pqz::contract::contract().caps;
  return caps.entries * 1024 + caps.total_bytes + caps.total_bytes / 1000 + 65'633;
}

transport::Transport transport_for(const address::Address& address, const Options& options, tls::Config config) {
  transport::Transport t{.address = address, .tls = std::move(config)};
  t.connect_limit = options.connect_limit;
  t.moving_limit = options.moving_limit;
  t.waiting_limit = options.waiting_limit;
  return t;
}

Client Client::make(const address::Address& address, const tls::Trust& trust, token::DeviceToken token,
                    const Options& options) {
  return Client(transport_for(address, options, tls::trusted_config(trust)), std::move(token), options.body_cap);
}

std::expected<transport::Answer, Error> Client::call(std::string_view method, std::string_view path,
                                                     const transport::Headers& headers, body::OutBody body) const {
  return transport_.send(method, path, headers, std::move(body), token_.text());
}

std::expected<std::vector<wire::GuideSummary>, Error> Client::list() const {
  auto list = json_answer<wire::GuideList>(call("GET", "/v1/guides", {}, body::OutBody::empty()), {200}, kJsonCap);
  if (!list) return std::unexpected(list.error());
  return std::move(list->guides);
}

std::expected<Download, Error> Client::get(const wire::GuideId& id) const {
  auto answer = call("GET", wire::guide_path(id), {}, body::OutBody::empty());
  if (!answer) return std::unexpected(answer.error());
  auto ok = expect(std::move(*answer), {200});
  if (!ok) return std::unexpected(ok.error());
  auto etag = etag_of(ok->headers());
  if (!etag) return std::unexpected(etag.error());
  digest::Sha256 hash;
  auto bytes = transport::read_capped(*ok, body_cap_, &hash);
  if (!bytes) return std::unexpected(bytes.error());
  if (wire::Etag::of_digest(hash.finish()) != *etag) return std::unexpected(malformed());
  return Download{std::move(*etag), std::move(*bytes)};
}

std::expected<wire::GuideSummary, Error> Client::put(const wire::GuideId& id, body::Buffer archive,
                                                     const std::optional<wire::Etag>& held) const {
  const std::uint64_t size = archive ? archive->size() : 0;
  if (size > body_cap_) return std::unexpected(Error{Error::TooLarge{}});
  transport::Headers headers;
  if (held) {
    headers.emplace_back("if-match", held->header());
  } else {
    headers.emplace_back("if-none-match", "*");
  }
  headers.emplace_back("content-type", std::string(wire::pqz_media_type()));
  auto body = body::OutBody::held_back(body::OutBody::bytes(std::move(archive)));
  return json_answer<wire::GuideSummary>(call("PUT", wire::guide_path(id), headers, std::move(body)), {200, 201},
                                         kJsonCap);
}

std::expected<void, Error> Client::remove(const wire::GuideId& id, const wire::Etag& etag) const {
  return no_content(call("DELETE", wire::guide_path(id), {{"if-match", etag.header()}}, body::OutBody::empty()));
}

std::expected<invitation::Invitation, Error> Client::invite() const {
  auto made = json_answer<wire::InvitationResponse>(call("POST", "/v1/invitations", {}, body::OutBody::empty()),
                                                    {201}, kInvitationCap);
  if (!made) return std::unexpected(made.error());
  auto code = invitation::Invitation::parse(made->code);
  if (!code) return std::unexpected(malformed());
  return std::move(*code);
}

std::expected<void, Error> Client::leave() const {
  return no_content(call("DELETE", "/v1/device", {}, body::OutBody::empty()));
}

std::expected<std::string, Error> body_of(std::expected<transport::Answer, Error> answer,
                                          std::initializer_list<std::uint16_t> accepted, std::uint64_t cap) {
  if (!answer) return std::unexpected(answer.error());
  auto ok = expect(std::move(*answer), accepted);
  if (!ok) return std::unexpected(ok.error());
  auto body = transport::read_capped(*ok, cap);
  if (!body) return std::unexpected(body.error());
  return std::string(body->begin(), body->end());
}

std::expected<transport::Answer, Error> post_json(const transport::Transport& transport, std::string_view path,
                                                  std::string json) {
  return transport.send("POST", path, {{"content-type", std::string(wire::kJsonMediaType)}},
                        body::OutBody::bytes(std::vector<std::uint8_t>(json.begin(), json.end())), std::nullopt);
}

std::expected<transport::Answer, Error> expect(transport::Answer answer, std::initializer_list<std::uint16_t> accepted) {
  const std::uint16_t status = answer.status();
  for (std::uint16_t a : accepted) {
    if (a == status) return answer;
  }
  switch (status) {
    case 401:
      return std::unexpected(Error{Error::NotPaired{}});
    case 404:
      return std::unexpected(Error{Error::NotFound{}});
    case 412:
      return std::unexpected(Error{Error::Changed{}});
    default:
      break;
  }
  if (status >= 400 && status <= 499) return std::unexpected(transport::refusal(std::move(answer)));
  return std::unexpected(Error{Error::Status{status}});
}

std::expected<wire::Etag, Error> etag_of(const transport::Headers& headers) {
  const auto value = transport::header(headers, "etag");
  if (!value) return std::unexpected(malformed());
  for (char c : *value) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 || b > 0x7E) && b != '\t') return std::unexpected(malformed());
  }
  std::string_view v = *value;
  while (!v.empty() && base::ascii::is_space(v.front())) v.remove_prefix(1);
  while (!v.empty() && base::ascii::is_space(v.back())) v.remove_suffix(1);
  if (v.size() != 66 || v.front() != '"' || v.back() != '"') return std::unexpected(malformed());
  auto tag = wire::Etag::parse(v.substr(1, 64));
  if (!tag) return std::unexpected(malformed());
  return std::move(*tag);
}

}  // namespace library_client::client

/*
 * Sends the service's calls from a pool of worker threads fed by one queue. A public method
 * supplies path, body and parser; Call wraps them in a Job, Enqueue queues it, and a worker sends
 * it through Perform and runs its finish function, which posts the outcome to the main thread.
 * credMutex guards the ticket, player id and generation, queueMutex the queue and the stopping
 * flag, and the two are never held together. Start has to succeed before calls are accepted, and
 * the destructor cancels the queue, joins the workers and then stops the embedded service.
 */
#include "playerservice/PlayerServiceClient.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "Answers.h"
#include "playerprotocol/Protocol.h"

namespace platform::playerservice {

using json = nlohmann::json;
namespace proto = playerprotocol;

namespace {

std::atomic<std::size_t> g_callsInFlight{0};  // over every client: queued or being sent

// What a worker hands back: either a transport error or the service's status and body.
struct Reply {
  // False by default, so a Reply carrying only a transportError already counts as failed; the
  // destructor relies on this.
  bool transportOk = false;
  Error transportError;
  long status = 0;
  std::string body;
};

struct Job {
  std::string method;
  std::string url;  // absolute
  std::string body;
  bool authorised = false;
  bool rawBody = false;                      // Download: no JSON expected
  std::function<void(const Reply&)> finish;  // runs on the worker; posts to the main thread itself
};

// Curl may deliver a body in several pieces, so each is appended. Returning anything but the size
// received would make curl abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// Percent-encodes each byte outside letters, digits and -_.~ so that text can stand inside a path
// or query: "a/b c" becomes "a%2Fb%20c". The loop reads unsigned chars because a negative value
// would break both isalnum and the hex lookup.
std::string Escape(const std::string& s) {
  std::string out;
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

// Jobs keep a plain pointer to this object, which holds because the destructor joins the workers
// before it is freed. The callbacks posted to the main thread capture only copies, so they may run
// after the client is gone.
struct PlayerServiceClient::Impl {
  ClientConfig config;
  // Written by Start before the first worker exists and only read afterwards, so it needs no lock.
  std::string baseUrl;
  std::shared_ptr<EmbeddedService> embedded;  // running, in embedded mode
  // Not guarded by a lock: Start must have returned before other threads make calls.
  bool started = false;

  mutable std::mutex credMutex;
  std::string ticket, playerId;
  uint64_t credGeneration = 0;  // a log-in answer arriving after ForgetAllCredentials is ignored

  std::mutex queueMutex;
  std::condition_variable queueCv;
  std::deque<Job> queue;
  bool stopping = false;
  std::vector<std::thread> workers;

  explicit Impl(ClientConfig c) : config(std::move(c)) {}

  void Post(std::function<void()> fn) {
    // Without a posting function the callback is dropped; Start refuses such a configuration.
    if (config.postToMainThread) config.postToMainThread(std::move(fn));
  }

  void FailLater(const OnFailure& fail, Error e) {
    // Callback and error are captured by value, as the caller's copies may be gone when the main
    // thread runs this. Refusals found inside a call also come through here, so they take the same
    // route as network failures.
    Post([fail, e] {
      if (fail) fail(e);
    });
  }

  // Sends a JSON call; `parse` turns a 2xx body into the success callback (on the worker), and
  // anything else becomes the failure callback with the service's code and message.
  void Call(const std::string& method, const std::string& path, const json* body, bool authorised,
            std::function<std::function<void()>(const json&)> parse, OnFailure fail) {
    if (!started) return FailLater(fail, {0, "NotStarted", "the player service client is not running"});
    // Checked before queueing, so a call without a log-in costs no request. The ticket itself is
    // read later, when Perform builds the headers.
    if (authorised && !IsLoggedIn()) return FailLater(fail, {0, "NotLoggedIn", "log in first"});
    Job job;
    job.method = method;
    job.url = baseUrl + path;
    // The body is serialised at once, so callers may pass the address of a local json.
    job.body = body ? body->dump() : "";
    job.authorised = authorised;
    job.finish = [this, parse, fail](const Reply& r) {
      if (!r.transportOk) return FailLater(fail, r.transportError);
      json doc;
      try {
        // Parsed before the status is looked at, so a 502 with an HTML page ends as
        // "InvalidResponse" with httpStatus 502, not as "ServiceError".
        doc = json::parse(r.body);
      } catch (...) {
        return FailLater(fail, {static_cast<int>(r.status), "InvalidResponse",
                                "the service answered with something other than JSON"});
      }
      // Redirects land here too, since Perform does not follow them.
      if (r.status < 200 || r.status >= 300)
        return FailLater(
            fail, answers::Failure(static_cast<int>(r.status), doc, "ServiceError", "the service refused the request"));
      std::function<void()> success;
      try {
        // Reading happens on the worker; only the finished record, held in the returned function,
        // travels to the main thread. A reader that throws becomes "InvalidResponse" with its
        // reason in the message.
        success = parse(doc);
      } catch (const std::exception& ex) {
        return FailLater(
            fail, {static_cast<int>(r.status), "InvalidResponse", std::string("unexpected answer: ") + ex.what()});
      }
      Post(std::move(success));
    };
    Enqueue(std::move(job), fail);
  }

  void Enqueue(Job job, const OnFailure& fail) {
    {
      // The destructor sets stopping and empties the queue under this same lock, so no job can
      // slip in afterwards and be left without an answer.
      std::lock_guard l(queueMutex);
      if (!stopping) {
        // Counted before a worker can take the job; otherwise the decrement could come first and
        // wrap the unsigned counter.
        ++g_callsInFlight;
        queue.push_back(std::move(job));
        queueCv.notify_one();
        return;
      }
    }
    // Reached after the lock is released, so the posting function never runs while the queue is
    // held.
    FailLater(fail, {0, "Cancelled", "the player service client is shutting down"});
  }

  bool IsLoggedIn() const {
    std::lock_guard l(credMutex);
    return !ticket.empty();
  }

  void WorkerLoop() {
    // A curl handle must not be used by two threads at once, so each worker has its own. If none
    // can be made, the worker still takes jobs and Perform fails each one.
    CURL* curl = curl_easy_init();  // one handle per worker: its connection is reused
    while (true) {
      Job job;
      {
        std::unique_lock l(queueMutex);
        // The condition is checked again on every wake-up, so a spurious one does no harm.
        queueCv.wait(l, [this] { return stopping || !queue.empty(); });
        // Waking to an empty queue can only mean stopping.
        if (queue.empty()) break;
        job = std::move(queue.front());
        queue.pop_front();
      }
      // Runs without the queue lock, so the other workers can send at the same time. The job is
      // counted until finish has posted its outcome.
      job.finish(Perform(curl, job));
      --g_callsInFlight;
    }
    if (curl) curl_easy_cleanup(curl);
  }

  Reply Perform(CURL* curl, const Job& job) {
    Reply r;
    if (!curl) {
      r.transportError = {0, "ConnectionFailed", "curl could not be initialised"};
      return r;
    }
    // Clears the previous job's options, such as a PUT's custom verb, which would otherwise carry
    // over into the next GET. Open connections survive the reset.
    curl_easy_reset(curl);
    std::string response;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: application/json");
    if (!job.body.empty()) headers = curl_slist_append(headers, "Content-Type: application/json");
    if (job.authorised) {
      // Held only while the header is built; curl copies the string, so neither the temporary nor
      // the lock is needed during the transfer.
      std::lock_guard l(credMutex);
      headers = curl_slist_append(
          headers, (std::string(proto::header::kAuthorization) + ": " + proto::header::kBearerPrefix + ticket).c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Keeps curl from using signals for time-outs, which does not work reliably with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Seconds become whole milliseconds: 10.0 gives 10000.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(config.timeoutSeconds * 1000));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config.connectTimeoutSeconds * 1000));
    // Download accepts any address, so other schemes such as file: are refused here and end as a
    // transport error.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect comes back as its 3xx status, which the finish functions treat as a refusal.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    // An answer that announces more than 64 MiB (67,108,864 bytes) ends in a curl error, reported
    // as "ConnectionFailed".
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(64) * 1024 * 1024);
    if (job.method == "POST") {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      // Curl keeps this pointer instead of copying the data; the job outlives the transfer, so it
      // stays valid.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.body.c_str());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
    } else if (job.method == "PUT") {
      // Setting the post fields makes curl send a body as for a POST; the custom request changes
      // only the verb.
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.body.c_str());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
    } else {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    CURLcode rc = curl_easy_perform(curl);
    // Curl needs the list until the transfer returns. Freeing it before the result is checked
    // covers both outcomes.
    curl_slist_free_all(headers);
    if (rc != CURLE_OK) {
      // Curl reports the connect limit and the whole-request limit with the same code, so both
      // become "Timeout".
      bool timeout = rc == CURLE_OPERATION_TIMEDOUT;
      r.transportError = {0, timeout ? "Timeout" : "ConnectionFailed", curl_easy_strerror(rc)};
      return r;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    // Means only that an answer arrived; a 404 gets here as well and is judged by its status
    // later.
    r.transportOk = true;
    r.body = std::move(response);
    return r;
  }

  bool StartEmbedded(std::string* error) {
    if (!config.embedded) {
      if (error) *error = "no serviceUrl is set and no embedded service was given";
      return false;
    }
    try {
      baseUrl = config.embedded->Start(config.dataFolder, config.seedFolder);
      // Set only once the service is running, so the destructor never stops one that failed to
      // start.
      embedded = config.embedded;
      return true;
    } catch (const std::exception& e) {
      if (error) *error = e.what();
      return false;
    }
  }
};

PlayerServiceClient::PlayerServiceClient(ClientConfig config) : _impl(std::make_unique<Impl>(std::move(config))) {
  // Curl's global set-up must happen once per process, before any handle is made, however many
  // clients there are.
  static std::once_flag curlInit;
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

PlayerServiceClient::~PlayerServiceClient() {
  auto& m = *_impl;
  std::deque<Job> cancelled;
  {
    std::lock_guard l(m.queueMutex);
    m.stopping = true;
    // Taken over in the same locked step that sets stopping; the jobs are then finished outside
    // the lock.
    cancelled.swap(m.queue);
    m.queueCv.notify_all();
  }
  for (auto& job : cancelled) {
    Reply r;
    r.transportError = {0, "Cancelled", "the player service client is shutting down"};
    // Uses the normal finish path, so a cancelled job reports through its own failure callback.
    job.finish(r);
    --g_callsInFlight;
  }
  // A request already being sent is not interrupted, so this can wait until it ends or times out,
  // up to about timeoutSeconds.
  for (auto& w : m.workers) w.join();  // workers close their connections before the server stops
  if (m.embedded) m.embedded->Stop();
}

bool PlayerServiceClient::Start(std::string* error) {
  auto& m = *_impl;
  // A second call starts no further workers. After a failed start the flag is still false, so
  // Start may be tried again.
  if (m.started) return true;
  if (!m.config.postToMainThread) {
    if (error) *error = "postToMainThread is required";
    return false;
  }
  if (m.config.serviceUrl.empty()) {
    if (!m.StartEmbedded(error)) return false;
  } else {
    // Trailing slashes are cut because paths are appended directly: "host//" becomes "host".
    m.baseUrl = m.config.serviceUrl;
    while (!m.baseUrl.empty() && m.baseUrl.back() == '/') m.baseUrl.pop_back();
  }
  // At least one worker runs even when the setting is zero or negative; without one, queued calls
  // would never be answered.
  for (int i = 0; i < std::max(1, m.config.workerThreads); ++i) m.workers.emplace_back([&m] { m.WorkerLoop(); });
  m.started = true;
  return true;
}

std::string PlayerServiceClient::ServiceUrl() const { return _impl->baseUrl; }
bool PlayerServiceClient::IsEmbedded() const { return _impl->embedded != nullptr; }
bool PlayerServiceClient::IsLoggedIn() const { return _impl->IsLoggedIn(); }
std::string PlayerServiceClient::PlayerId() const {
  // A worker may be storing a log-in at this moment, so the copy is made under the lock.
  std::lock_guard l(_impl->credMutex);
  return _impl->playerId;
}

void PlayerServiceClient::LoginWithCustomId(const std::string& customId, bool createAccount, OnSuccess<LoginResult> ok,
                                            OnFailure fail) {
  json body = {{proto::field::kCustomId, customId}, {proto::field::kCreateAccount, createAccount}};
  // A region that is not exactly two characters long is left out of the request.
  if (_impl->config.region.size() == 2) body[proto::field::kRegion] = _impl->config.region;
  uint64_t generation;
  {
    std::lock_guard l(_impl->credMutex);
    // Remembered before sending, to be compared when the answer arrives.
    generation = _impl->credGeneration;
  }
  auto* m = _impl.get();
  m->Call(
      "POST", proto::route::kLogin, &body, false,
      [m, ok, generation](const json& j) -> std::function<void()> {
        LoginResult r = answers::Login(j);
        {
          std::lock_guard l(m->credMutex);
          // If the log-in started at generation 0 and ForgetAllCredentials has since made it 1,
          // the ticket is not stored, though the caller still gets its result. Storing happens
          // before the success callback is posted, so a callback can make authorised calls
          // straight away.
          if (m->credGeneration == generation) {
            m->ticket = r.sessionTicket;
            m->playerId = r.playerId;
          }
        }
        return [ok, r] {
          if (ok) ok(r);
        };
      },
      fail);
}

void PlayerServiceClient::GetPlayerProfile(const std::string& playerId, OnSuccess<PlayerProfile> ok, OnFailure fail) {
  _impl->Call(
      "GET", proto::route::kPlayers + Escape(playerId) + proto::route::kProfileSuffix, nullptr, true,
      [ok](const json& j) -> std::function<void()> {
        PlayerProfile p = answers::Profile(j);
        return [ok, p] {
          if (ok) ok(p);
        };
      },
      fail);
}

void PlayerServiceClient::UpdateUserTitleDisplayName(const std::string& name, OnSuccess<std::string> ok,
                                                     OnFailure fail) {
  json body = {{proto::field::kDisplayName, name}};
  _impl->Call(
      "PUT", proto::route::kMyDisplayName, &body, true,
      [ok](const json& j) -> std::function<void()> {
        // The caller receives the name from the answer, not the one it sent.
        std::string stored = answers::DisplayName(j);
        return [ok, stored] {
          if (ok) ok(stored);
        };
      },
      fail);
}

void PlayerServiceClient::UpdateAvatarUrl(const std::string& url, OnDone ok, OnFailure fail) {
  json body = {{proto::field::kAvatarUrl, url}};
  _impl->Call(
      "PUT", proto::route::kMyAvatarUrl, &body, true,
      [ok](const json&) -> std::function<void()> {
        // The answer's content is ignored, but Call still requires it to be JSON.
        return [ok] {
          if (ok) ok();
        };
      },
      fail);
}

void PlayerServiceClient::GetUserData(const std::string& playerId, OnSuccess<std::map<std::string, UserDataRecord>> ok,
                                      OnFailure fail) {
  _impl->Call(
      "GET", proto::route::kPlayers + Escape(playerId) + proto::route::kDataSuffix, nullptr, true,
      [ok](const json& j) -> std::function<void()> {
        auto data = answers::UserData(j);
        return [ok, data] {
          if (ok) ok(data);
        };
      },
      fail);
}

void PlayerServiceClient::UpdateUserData(const std::string& key, const std::string& value, DataPermission permission,
                                         DataWriteCondition condition, OnSuccess<int64_t> ok, OnFailure fail) {
  json body = {{proto::field::kValue, value},
               {proto::field::kPermission,
                permission == DataPermission::Public ? proto::value::kPublic : proto::value::kPrivate}};
  // Tests whether a version was given, not its value, so an expected version of 0 is sent too.
  if (condition.expectedVersion) body[proto::field::kExpectedVersion] = *condition.expectedVersion;
  if (condition.onlyIfAbsent) body[proto::field::kOnlyIfAbsent] = true;
  _impl->Call(
      "PUT", proto::route::kMyData + Escape(key), &body, true,
      [ok](const json& j) -> std::function<void()> {
        int64_t v = answers::DataVersion(j);
        return [ok, v] {
          if (ok) ok(v);
        };
      },
      fail);
}

void PlayerServiceClient::GetTitleData(const std::vector<std::string>& keys,
                                       OnSuccess<std::map<std::string, std::string>> ok, OnFailure fail) {
  std::string list;
  // Each key is escaped on its own and the commas between them are not, so "a,b" and "c" give
  // "a%2Cb,c" and still split into two keys.
  for (size_t i = 0; i < keys.size(); ++i) list += (i ? "," : "") + Escape(keys[i]);
  _impl->Call(
      "GET", std::string(proto::route::kTitleData) + "?" + proto::param::kKeys + "=" + list, nullptr, true,
      [ok](const json& j) -> std::function<void()> {
        auto data = answers::TitleData(j);
        return [ok, data] {
          if (ok) ok(data);
        };
      },
      fail);
}

void PlayerServiceClient::UpdatePlayerStatistics(const std::vector<StatisticUpdate>& statistics, OnDone ok,
                                                 OnFailure fail) {
  // Made an array explicitly, so that no statistics are sent as an empty list and not as null.
  json list = json::array();
  for (auto& s : statistics) list.push_back({{proto::field::kName, s.name}, {proto::field::kValue, s.value}});
  json body = {{proto::field::kStatistics, list}};
  _impl->Call(
      "POST", proto::route::kMyStatistics, &body, true,
      [ok](const json&) -> std::function<void()> {
        return [ok] {
          if (ok) ok();
        };
      },
      fail);
}

namespace {
// A board page's rows, handed to the caller's success callback on the main thread.
std::function<std::function<void()>(const json&)> EntriesAnswer(OnSuccess<std::vector<LeaderboardEntry>> ok) {
  // Shared by both leaderboard calls, which differ only in their paths.
  return [ok = std::move(ok)](const json& j) -> std::function<void()> {
    auto rows = answers::Entries(j);
    return [ok, rows] {
      if (ok) ok(rows);
    };
  };
}
}  // namespace

void PlayerServiceClient::GetLeaderboard(const std::string& statistic, int startPosition, int maxRows,
                                         OnSuccess<std::vector<LeaderboardEntry>> ok, OnFailure fail) {
  _impl->Call("GET",
              proto::route::kLeaderboards + Escape(statistic) + "?" + proto::param::kStart + "=" +
                  std::to_string(startPosition) + "&" + proto::param::kCount + "=" + std::to_string(maxRows),
              nullptr, true, EntriesAnswer(std::move(ok)), fail);
}

void PlayerServiceClient::GetLeaderboardAroundPlayer(const std::string& statistic, const std::string& playerId,
                                                     int maxRows, OnSuccess<std::vector<LeaderboardEntry>> ok,
                                                     OnFailure fail) {
  _impl->Call("GET",
              proto::route::kLeaderboards + Escape(statistic) + proto::route::kAroundInfix + Escape(playerId) + "?" +
                  proto::param::kCount + "=" + std::to_string(maxRows),
              nullptr, true, EntriesAnswer(std::move(ok)), fail);
}

void PlayerServiceClient::GetContentDownloadUrl(const std::string& key, const std::string& method,
                                                OnSuccess<std::string> ok, OnFailure fail) {
  // The method is passed as a query parameter; the request itself is a GET.
  _impl->Call(
      "GET",
      proto::route::kContent + Escape(key) + proto::route::kDownloadUrlSuffix + "?" + proto::param::kMethod + "=" +
          Escape(method),
      nullptr, true,
      [ok](const json& j) -> std::function<void()> {
        std::string url = answers::DownloadUrl(j);
        return [ok, url] {
          if (ok) ok(url);
        };
      },
      fail);
}

void PlayerServiceClient::Download(const std::string& url, OnSuccess<std::string> ok, OnFailure fail) {
  auto* m = _impl.get();
  // Needs a started client but no log-in. The job stays unauthorised, so the session ticket is not
  // sent to the given address.
  if (!m->started) return m->FailLater(fail, {0, "NotStarted", "the player service client is not running"});
  Job job;
  job.method = "GET";
  job.url = url;
  job.rawBody = true;
  job.finish = [m, ok, fail](const Reply& r) {
    if (!r.transportOk) return m->FailLater(fail, r.transportError);
    if (r.status < 200 || r.status >= 300) {
      json doc = json::parse(r.body, nullptr, false);  // a discarded value when not JSON
      // With a body that is not a JSON object, Failure keeps "DownloadFailed" and the default
      // message.
      return m->FailLater(
          fail, answers::Failure(static_cast<int>(r.status), doc, "DownloadFailed", "the download was refused"));
    }
    // Copied because the reply is const and ends with the worker's call, before the callback runs.
    std::string bytes = r.body;
    m->Post([ok, bytes] {
      if (ok) ok(bytes);
    });
  };
  m->Enqueue(std::move(job), fail);
}

std::size_t PlayerServiceClient::CallsInFlight() { return g_callsInFlight.load(); }

void PlayerServiceClient::ForgetAllCredentials() {
  std::lock_guard l(_impl->credMutex);
  _impl->ticket.clear();
  _impl->playerId.clear();
  // Raised under the same lock that clears the ticket, so a log-in answer is stored either wholly
  // before this and then cleared, or not at all.
  ++_impl->credGeneration;
}

}  // namespace platform::playerservice

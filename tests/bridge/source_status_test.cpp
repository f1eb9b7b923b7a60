// What the bridge says about its source, through the real poller and the
// real front: each outcome in the same words in the log line and in every
// document, since when, the source shown without its secrets, and the
// area's alarm, raised once and ended once.
#include "bridge/cache/source_status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

#include "bridge/bridge_parts.h"
#include "bridge/cache/documents.h"
#include "bridge/log/event_log.h"
#include "bridge/serving/status_page.h"
#include "bridge/upstream/source_alarm.h"
#include "support/http_client.h"
#include "support/captured_log.h"
#include "support/operator_csv.h"
#include "support/source_server.h"
#include "support/test_bridge.h"

namespace {

using gw::bridge::JapanTimeToUnix;
using gw::bridge::SourceState;
using gwtest::OperatorCsv;
using gwtest::From;
using gwtest::SourceServer;
using gwtest::TestBridge;
using testing::HasSubstr;
using testing::Not;

// The text inside a JSON string, as the JSON documents carry it.
std::string InJson(const std::string& text) {
  const std::string quoted = gw::bridge::JsonString(text);
  return quoted.substr(1, quoted.size() - 2);
}

struct SourceCase {
  const char* name;
  std::function<void(SourceServer&, TestBridge&)> before;  // brings the area to the moment of the first fetch
  SourceState state;
  const char* words;  // the reason, as the log line says it
  int latest;         // /latest.json's status
  bool degraded;
};

// A refused file, a failed fetch and a stale reading, each with nothing or
// a fresh reading held: every document gives the one outcome, in the log
// line's words, with its time, and the state is kept since its first fetch.
TEST(SourceStatus, EachOutcomeIsToldInTheLogsWordsEverywhere) {
  const auto serveGood = [](SourceServer& source, TestBridge& bridge) {
    source.Serve(OperatorCsv{}.Bytes());
    bridge.poller.RefreshOnce();
  };
  const SourceCase cases[] = {
      {"refused file", [](SourceServer& s, TestBridge&) { s.Serve("<html><body>moved</body></html>"); },
       SourceState::kFileRefused, "refused the file: ", 503, false},
      {"404", [](SourceServer& s, TestBridge&) { s.Serve("no such file", 404); }, SourceState::kUpstreamFailed,
       "failed: the source answered HTTP 404", 503, false},
      {"stale", [](SourceServer& s, TestBridge& b) {
         s.Serve(OperatorCsv{}.Bytes());
         b.clock.Set(JapanTimeToUnix(2026, 12, 7, 17, 1));
       }, SourceState::kStale, "; stale: the held reading is older than 10800 s (--max-age)", 503, false},
      {"404 with a fresh reading held", [&](SourceServer& s, TestBridge& b) {
         serveGood(s, b);
         s.Serve("no such file", 404);
       }, SourceState::kUpstreamFailed, "failed: the source answered HTTP 404", 200, true},
      {"refused with a fresh reading held", [&](SourceServer& s, TestBridge& b) {
         serveGood(s, b);
         s.Serve("<html><body>moved</body></html>");
       }, SourceState::kFileRefused, "refused the file: ", 200, true},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    SourceServer source;
    TestBridge bridge(From(source));
    c.before(source, bridge);
    const int64_t first = bridge.clock.UnixNow();
    bridge.poller.RefreshOnce();
    bridge.clock.Set(first + 300);
    const std::string line = bridge.poller.RefreshOnce();
    const auto status = bridge.cache.Status();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->state, c.state);
    EXPECT_EQ(status->since, first) << "kept while the state is unchanged";
    EXPECT_EQ(status->lastFetch, first + 300);
    EXPECT_THAT(status->outcome, HasSubstr(c.words));
    EXPECT_THAT(line, testing::EndsWith(": " + status->outcome)) << "the log line's words";

    const std::string since = gw::bridge::UnixToJapanIso(first);
    const std::string lastFetch = "\"last_fetch\": \"" + gw::bridge::UnixToJapanIso(first + 300) + "\"";
    const std::string state = std::string("\"state\": \"") + gw::bridge::SourceStateName(c.state) + "\"";
    const auto latest = gwtest::Get(bridge.port(), "/latest.json");
    EXPECT_EQ(latest.status, c.latest);
    EXPECT_EQ(gwtest::Get(bridge.port(), "/areas/tokyo/latest.json").body, latest.body);
    if (c.latest == 503) {
      EXPECT_THAT(latest.body, HasSubstr(InJson(status->outcome)));
      EXPECT_THAT(latest.body, HasSubstr(state));
      EXPECT_THAT(latest.body, HasSubstr("\"since\": \"" + since + "\""));
      EXPECT_THAT(latest.body, HasSubstr(lastFetch));
      EXPECT_THAT(latest.body, Not(HasSubstr("\"usage\"")));
      EXPECT_THAT(gwtest::Get(bridge.port(), "/images/meter/meter_setsuden.gif").body, HasSubstr(status->outcome));
    }
    const auto health = gwtest::Get(bridge.port(), "/healthz");
    EXPECT_EQ(health.status, c.latest);
    EXPECT_THAT(health.body, HasSubstr(std::string("tokyo: ") + (c.degraded ? "degraded: " : "")));
    EXPECT_THAT(health.body, HasSubstr(gw::bridge::SourceStateWords(c.state) + std::string(" since ") + since));
    EXPECT_THAT(health.body, HasSubstr(status->outcome + "\n"));
    const auto areas = gwtest::Get(bridge.port(), "/areas.json").body;
    EXPECT_THAT(areas, HasSubstr(state));
    EXPECT_THAT(areas, HasSubstr(std::string("\"degraded\": ") + (c.degraded ? "true" : "false")));
    EXPECT_THAT(areas, HasSubstr("\"since\": \"" + since + "\""));
    EXPECT_THAT(areas, HasSubstr(lastFetch));
    EXPECT_THAT(areas, HasSubstr("\"outcome\": \"" + InJson(status->outcome) + "\""));
    const auto metrics = gwtest::Get(bridge.port(), "/metrics").body;
    EXPECT_THAT(metrics, HasSubstr(std::string("gridwren_bridge_source_state{area=\"tokyo\",state=\"") +
                                   gw::bridge::SourceStateName(c.state) + "\"} 1\n"));
    EXPECT_THAT(metrics, HasSubstr("gridwren_bridge_source_state{area=\"tokyo\",state=\"fresh\"} 0\n"));
    EXPECT_THAT(metrics, HasSubstr(std::string("gridwren_bridge_source_degraded{area=\"tokyo\"} ") +
                                   (c.degraded ? "1" : "0")));
    for (const std::string& document : {latest.body, health.body, areas}) {
      EXPECT_THAT(document, Not(HasSubstr("no actual demand so far")));
    }
  }
}

struct SaidCase {
  int64_t now;
  int status;                          // 200 with `file`, 404, or 304: the file served before, unchanged
  std::function<std::string()> file;
  const char* said;                    // the outcome as the status page says it
};

// Each outcome in a few Japanese words for the status page, decided where
// the log's words are (the reader's parts, the poller), with its figures;
// the log's words under 詳細. A dated Kansai source, through midnight.
TEST(SourceStatus, EachOutcomeIsSaidInJapaneseOnThePage) {
  const auto kansai = [](int day, int hours, const char* stamp) {
    OperatorCsv csv;
    csv.scalePercent = 60;
    csv.day = day;
    csv.hoursWithActual = hours;
    csv.stampTime = stamp;
    return csv;
  };
  const auto at = [](int day, int hour, int minute) { return JapanTimeToUnix(2026, 12, day, hour, minute); };
  const std::string good = kansai(7, 15, "14:55").Bytes();
  const SaidCase cases[] = {
      {at(7, 14, 58), 404, {}, "事業者が 404 を返しました"},
      {at(7, 14, 58), 200, [] { return std::string("<html><body>moved</body></html>"); },
       "届いたものは事業者の CSV ではありません（エラーのページなど）"},
      {at(7, 14, 58), 200, [&] { return good.substr(0, good.find("DATE,TIME")); },
       "ファイルの形が読めません（時間ごとの表がありません）"},
      {at(7, 14, 58), 200, [&] { return good.substr(good.find('\n') + 1); },
       "ファイルの形が読めません（更新時刻の行がないか、読めません）"},
      {at(7, 14, 58), 200, [&] {
         OperatorCsv absurd = kansai(7, 15, "14:55");
         absurd.supplyText[3] = "99999";
         return absurd.Bytes();
       }, "時間ごとの表の供給力か予測にありえない数字があります"},
      {at(7, 14, 58), 200, [&] { return good; }, "新しい値を読みました（12月7日 14時台、使用率 83%）"},
      {at(7, 15, 3), 304, {}, "ファイルは前回から変わっていません"},
      {at(7, 15, 4), 200, [&] { return kansai(7, 14, "13:55").Bytes(); },
       "いま持っている値より古い値のファイルです（12月7日 13時台、使用率 83%）"},
      {at(7, 15, 4), 200, [&] { return good; }, "値は変わっていません（12月7日 14時台、使用率 83%）"},
      {at(8, 0, 5), 404, {}, "日付が変わった直後なので待っています（事業者が 404 を返しました）"},
      {at(8, 0, 36), 200, [&] { return kansai(8, 0, "0:35").Bytes(); },
       "日付が変わった直後なので待っています（ファイルにまだ実績がありません）"},
      {at(8, 3, 30), 200, [&] { return kansai(8, 0, "3:25").Bytes(); },
       "ファイルにまだ実績がありません。値は --max-age より古いままです"},
  };
  SourceServer source;
  gwtest::TestBridgeOptions options = From(source, "kansai");
  options.source = source.Url().substr(0, source.Url().rfind('/')) + "/juyo_06_{date}.csv";
  TestBridge bridge(options);
  for (const SaidCase& c : cases) {
    SCOPED_TRACE(c.said);
    bridge.clock.Set(c.now);
    if (c.status == 200) source.Serve(c.file());
    if (c.status == 404) source.Serve("no such file", 404);
    bridge.poller.RefreshOnce();
    const auto status = bridge.cache.Status();
    EXPECT_EQ(status->said, c.said);
    EXPECT_THAT(gwtest::Get(bridge.port(), "/").body,
                HasSubstr("<dd class=\"outcome\">" + status->said + "<details><summary>詳細</summary><code>" +
                          gw::bridge::HtmlText(status->outcome) + "</code></details></dd>"));
  }
  TestBridge nowhere;  // its source's port has nothing listening
  nowhere.poller.RefreshOnce();
  EXPECT_EQ(nowhere.cache.Status()->said, "事業者のサーバーにつながりません");
}

// A reading exactly --max-age old is still served, and fresh on every
// surface; a second later it is stale on every surface, since that second.
TEST(SourceStatus, AtMaxAgeFreshEverywhereASecondLaterStaleSinceThenEverywhere) {
  SourceServer source;
  source.Serve(OperatorCsv{}.Bytes());  // 14時, fetched at 14:55
  TestBridge bridge(From(source));
  bridge.poller.RefreshOnce();
  const int64_t aged = JapanTimeToUnix(2026, 12, 7, 17, 0);  // 14時 and --max-age's 3 h
  for (const int64_t now : {aged, aged + 1}) {
    bridge.clock.Set(now);
    const bool fresh = now == aged;
    SCOPED_TRACE(fresh ? "at --max-age" : "a second later");
    const char* state = fresh ? "fresh" : "stale";
    const std::string since = gw::bridge::UnixToJapanIso(fresh ? gwtest::DefaultNow() : aged + 1);
    const auto latest = gwtest::Get(bridge.port(), "/latest.json");
    EXPECT_EQ(latest.status, fresh ? 200 : 503);
    if (!fresh) {
      EXPECT_THAT(latest.body, HasSubstr("\"state\": \"stale\", \"degraded\": false, \"since\": \"" + since));
    }
    const auto health = gwtest::Get(bridge.port(), "/healthz");
    EXPECT_EQ(health.status, fresh ? 200 : 503);
    EXPECT_THAT(health.body, HasSubstr(std::string(state) + " since " + since + ";"));
    EXPECT_THAT(gwtest::Get(bridge.port(), "/areas.json").body,
                HasSubstr(std::string("\"state\": \"") + state + "\", \"degraded\": false, \"since\": \"" + since));
    const auto metrics = gwtest::Get(bridge.port(), "/metrics").body;
    EXPECT_THAT(metrics, HasSubstr(std::string("gridwren_bridge_source_state{area=\"tokyo\",state=\"") + state + "\"} 1\n"));
    EXPECT_THAT(metrics, HasSubstr("gridwren_bridge_source_state_since_timestamp_seconds{area=\"tokyo\"} " +
                                   std::to_string(fresh ? gwtest::DefaultNow() : aged + 1) + "\n"));
  }
}

// A source's login and query reach the operator, never a client or the log.
TEST(SourceStatus, TheSourcesLoginAndQueryAreNeitherServedNorLogged) {
  SourceServer source;
  source.Serve(OperatorCsv{}.Bytes());
  const std::string port = source.Url().substr(17, source.Url().find('/', 17) - 17);  // after http://127.0.0.1:
  const std::string secret = "http://op:S3cretTok@127.0.0.1:" + port + "/tokyo.csv?token=abc123";
  const std::string shown = "http://127.0.0.1:" + port + "/tokyo.csv";
  gwtest::TestBridgeOptions options;
  options.source = secret;
  TestBridge bridge(options);
  const std::string line = bridge.poller.RefreshOnce();
  ASSERT_EQ(source.LastTarget(), "/tokyo.csv?token=abc123") << "the operator still gets it";
  const std::string latest = gwtest::Get(bridge.port(), "/latest.json").body;
  const std::string areas = gwtest::Get(bridge.port(), "/areas.json").body;
  gw::bridge::Options o;
  std::string error;
  ASSERT_TRUE(gw::bridge::ParseOptions({"--listen", "127.0.0.1:0", "--source", secret}, &o, &error)) << error;
  const std::string started = gw::bridge::BridgeParts(o, bridge.clock, 1).Describe({0});
  for (const std::string& text : {line, latest, areas, started, bridge.cache.Status()->source}) {
    EXPECT_THAT(text, HasSubstr(shown));
    EXPECT_THAT(text, Not(HasSubstr("S3cretTok")));
    EXPECT_THAT(text, Not(HasSubstr("abc123")));
    EXPECT_THAT(text, Not(HasSubstr("op:")));
  }
}

// No fresh reading for --alarm-after (from the start too): one alarm, not
// one per refresh; one end when a fresh reading comes back; a long outage
// said again once a day; the new day's expected wait raises nothing.
TEST(SourceStatus, AnAlarmIsRaisedOnceAndEndedOnce) {
  gwtest::CapturedNotices notices;
  SourceServer source;
  source.Serve("no such file", 404);
  gwtest::TestBridgeOptions options = From(source);
  options.alarmAfterSeconds = 600;
  TestBridge bridge(options);
  const int64_t start = bridge.clock.UnixNow();
  const auto refreshAt = [&](int64_t at) {
    bridge.clock.Set(at);
    bridge.poller.RefreshOnce();
    return notices.Take();
  };
  EXPECT_THAT(refreshAt(start + 300), testing::IsEmpty());
  EXPECT_THAT(refreshAt(start + 599), testing::IsEmpty());
  EXPECT_THAT(refreshAt(start + 600),
              testing::ElementsAre("warning tokyo: alarm: no fresh reading for 10 min (since "
                                   "2026-12-07T14:55:00+09:00, the bridge's start; --alarm-after 600 s); last: "
                                   "failed: the source answered HTTP 404"));
  for (int64_t t = start + 900; t < start + 86400; t += 3600) EXPECT_THAT(refreshAt(t), testing::IsEmpty()) << t;
  const auto again = refreshAt(start + 600 + 86400);
  ASSERT_EQ(again.size(), 1u) << "a long outage, said again once a day";
  EXPECT_THAT(again[0], HasSubstr("tokyo: alarm: no fresh reading for 24 h 10 min"));

  OperatorCsv nextDay;
  nextDay.day = 8;
  nextDay.stampTime = "15:05";
  source.Serve(nextDay.Bytes());
  const auto over = refreshAt(JapanTimeToUnix(2026, 12, 8, 15, 6));
  ASSERT_EQ(over.size(), 1u);
  EXPECT_THAT(over[0], testing::StartsWith("information tokyo: alarm over: a fresh reading again after 24 h 11 min "
                                           "without one; new reading 2026-12-08 14時"));
  EXPECT_THAT(refreshAt(JapanTimeToUnix(2026, 12, 8, 15, 7)), testing::IsEmpty()) << "said once";
  source.Serve("no such file", 404);
  EXPECT_THAT(refreshAt(JapanTimeToUnix(2026, 12, 8, 15, 16)), testing::IsEmpty()) << "counted from the last fresh";
  EXPECT_THAT(refreshAt(JapanTimeToUnix(2026, 12, 8, 15, 17)),
              testing::ElementsAre(HasSubstr("alarm: no fresh reading for 10 min (since 2026-12-08T15:07:00+09:00;")));

  gw::bridge::SourceAlarm alarm("kansai", 600, 0);
  gw::bridge::SourceStatus awaiting, failed;
  awaiting.state = SourceState::kAwaitingNewDay;
  failed.state = SourceState::kUpstreamFailed;
  EXPECT_EQ(alarm.After(awaiting, 3600), "") << "the new day's wait raises nothing";
  EXPECT_NE(alarm.After(failed, 3601), "");
  EXPECT_EQ(alarm.After(awaiting, 4000), "") << "nor ends an alarm";
  notices.Take();
}

}  // namespace

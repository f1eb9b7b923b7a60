// The command line as a user types it, and the one-line refusals of bad usage.
#include "bridge/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/reading/japan_time.h"

namespace {

using gw::bridge::Options;
using gw::bridge::ParseOptions;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

std::string Refusal(const std::vector<std::string>& args) {
  Options o;
  std::string error;
  EXPECT_FALSE(ParseOptions(args, &o, &error));
  EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
  return error;
}

TEST(Options, DefaultsAreTheOperatorAndLocalhost) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({}, &o, &error));
  ASSERT_EQ(o.listens.size(), 1u);
  EXPECT_EQ(o.listens[0].address, "127.0.0.1");
  EXPECT_EQ(o.listens[0].port, 8080);
  const auto plan = gw::bridge::PlanBridge(o);
  ASSERT_EQ(plan.areas.size(), 1u);
  EXPECT_STREQ(plan.areas[0].area->name, "tokyo");
  EXPECT_EQ(plan.areas[0].source, "https://www.tepco.co.jp/forecast/html/images/juyo-d1-j.csv");
  EXPECT_EQ(o.refreshSeconds, 300);
  EXPECT_EQ(o.maxAgeSeconds, 10800);
  EXPECT_EQ(o.alarmAfterSeconds, 3600);
  EXPECT_EQ(o.maxConnections, 1024u);
  EXPECT_EQ(o.maxConnectionsPerClient, 64u);
}

TEST(Options, EveryOptionInBothSpellings) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--listen", "[::1]:0", "--port-file=p", "--source", "http://127.0.0.1:1/a.csv",
                            "--refresh=1", "--max-age", "60", "--alarm-after=90", "--user", "u", "--password-file", "pw",
                            "--font", "f.ttf", "--max-connections", "8", "--max-connections-per-client=3"},
                           &o, &error))
      << error;
  ASSERT_EQ(o.listens.size(), 1u);
  EXPECT_EQ(o.listens[0].address, "::1");
  EXPECT_EQ(o.listens[0].port, 0);
  EXPECT_EQ(o.portFile, "p");
  EXPECT_EQ(o.source, "http://127.0.0.1:1/a.csv");
  EXPECT_EQ(o.refreshSeconds, 1);
  EXPECT_EQ(o.maxAgeSeconds, 60);
  EXPECT_EQ(o.alarmAfterSeconds, 90);
  EXPECT_EQ(o.user, "u");
  EXPECT_EQ(o.passwordFile, "pw");
  EXPECT_EQ(o.font, "f.ttf");
  EXPECT_EQ(o.maxConnections, 8u);
  EXPECT_EQ(o.maxConnectionsPerClient, 3u);
}

TEST(Options, BadUsageIsNamed) {
  EXPECT_THAT(Refusal({"--port", "80"}), HasSubstr("unknown option '--port'"));
  EXPECT_THAT(Refusal({"--refresh"}), HasSubstr("needs a value"));
  EXPECT_THAT(Refusal({"--refresh", "0"}), HasSubstr("--refresh"));
  EXPECT_THAT(Refusal({"--refresh", "5s"}), HasSubstr("whole seconds"));
  EXPECT_THAT(Refusal({"--listen", "8080"}), HasSubstr("an IP address and a port"));
  EXPECT_THAT(Refusal({"--listen", "localhost:8080"}), HasSubstr("--listen"));
  EXPECT_THAT(Refusal({"--listen", "127.0.0.1:65536"}), HasSubstr("--listen"));
  EXPECT_THAT(Refusal({"--source", "file:///etc/passwd"}), HasSubstr("http"));
  EXPECT_THAT(Refusal({"--user", "u"}), HasSubstr("go together"));
  EXPECT_THAT(Refusal({"--max-connections", "0"}), HasSubstr("--max-connections"));
  EXPECT_THAT(Refusal({"--max-connections-per-client", "0"}), HasSubstr("--max-connections-per-client"));
  EXPECT_THAT(Refusal({"extra"}), HasSubstr("unknown option 'extra'"));
}

TEST(Options, HelpWinsOverTheRest) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--help", "--bogus"}, &o, &error));
  EXPECT_TRUE(o.help);
}

}  // namespace

namespace {

using gw::bridge::PlanBridge;

TEST(OptionsAreas, AnUnknownAreaIsRefusedNamingAllTen) {
  const std::string error = Refusal({"--area", "osaka"});
  EXPECT_THAT(error, HasSubstr("--area"));
  EXPECT_THAT(error, HasSubstr("hokkaido, tohoku, tokyo, chubu, hokuriku, kansai, chugoku, shikoku, kyushu, "
                               "okinawa"));
  EXPECT_THAT(Refusal({"--listen", "127.0.0.1:8080=osaka"}), HasSubstr("kyushu"));
  EXPECT_THAT(Refusal({"--source", "osaka=http://op:S3cretTok@127.0.0.1/a.csv?token=abc123"}),
              AllOf(HasSubstr("okinawa"), HasSubstr("'osaka=http://127.0.0.1/a.csv'"), Not(HasSubstr("S3cretTok")),
                    Not(HasSubstr("abc123"))))
      << "a service's refusal is logged: the source's secrets are left out";
  EXPECT_THAT(Refusal({"--source", "kansai=file:///a.csv"}), HasSubstr("--source"));
}

// A password's raw '/', '?', '#' or '@' leaves no way to tell the login from
// the host: the source is refused, and nothing of it is echoed. A source
// without a host is refused too, naming the option.
TEST(OptionsAreas, ASourceWithoutAPlainLoginOrAHostIsRefused) {
  const char* const unplain[] = {
      "https://offi:Pa/Ss9@host.invalid/x.csv", "https://offi:Pa@Ss9@host.invalid/x.csv",
      "https://offi:12/Ss9@host.invalid/x.csv", "https://offi:12?Ss9@host.invalid/x.csv",
      "http://offi:Pa#Ss9@host.invalid/x.csv",  "tokyo=https://offi:Pa/Ss9@host.invalid/x.csv",
  };
  for (const char* source : unplain) {
    EXPECT_THAT(Refusal({"--source", source}),
                AllOf(HasSubstr("--source"), Not(HasSubstr("Ss9")), Not(HasSubstr("offi")), Not(HasSubstr("host."))))
        << source;
  }
  for (const char* hostless : {"http://", "https://", "tokyo=http://", "http:///x.csv", "http://op:pw@/x.csv",
                               "http://:8080/x.csv", "http://[::1/x.csv", "http://[]/x.csv",
                               "http://127.0.0.1:80x/a.csv"}) {
    EXPECT_THAT(Refusal({"--source", hostless}), AllOf(HasSubstr("--source"), HasSubstr("naming its host")))
        << hostless;
  }
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--source", "http://op:p%40ss@[::1]:8080/a.csv", "--source=okinawa=http://x:1"}, &o,
                           &error))
      << error;
}

TEST(OptionsAreas, OneAreaTakesItsOperatorsDatedFileUnlessASourceIsGiven) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--area", "kansai"}, &o, &error)) << error;
  auto plan = PlanBridge(o);
  ASSERT_EQ(plan.areas.size(), 1u);
  EXPECT_EQ(plan.areas[0].source, "https://www.kansai-td.co.jp/yamasou/juyo_06_{date}.csv");
  EXPECT_EQ(plan.listens[0].area, "kansai");
  Options local;
  ASSERT_TRUE(ParseOptions({"--area=okinawa", "--source", "http://127.0.0.1:1/juyo_10_{date}.csv"}, &local, &error));
  EXPECT_EQ(PlanBridge(local).areas[0].source, "http://127.0.0.1:1/juyo_10_{date}.csv");
}

TEST(OptionsAreas, ListenersAndSourcesPerAreaServeEachAreaOnce) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--area", "kansai", "--listen", "127.0.0.1:8080", "--listen", "[::1]:8081=tokyo",
                            "--listen", "0.0.0.0:8082=kansai", "--source", "tokyo=http://127.0.0.1:1/t.csv",
                            "--source", "http://127.0.0.1:1/k.csv", "--source=kyushu=http://127.0.0.1:1/q.csv?a=b"},
                           &o, &error))
      << error;
  auto plan = PlanBridge(o);
  ASSERT_EQ(plan.listens.size(), 3u);
  EXPECT_EQ(plan.listens[0].area, "kansai") << "a listener without =AREA serves --area";
  EXPECT_EQ(plan.listens[1].address, "::1");
  EXPECT_EQ(plan.listens[1].area, "tokyo");
  EXPECT_EQ(plan.listens[2].port, 8082);
  ASSERT_EQ(plan.areas.size(), 3u) << "kansai, tokyo and kyushu (through the per-area API only)";
  EXPECT_STREQ(plan.areas[0].area->name, "kansai");
  EXPECT_EQ(plan.areas[0].source, "http://127.0.0.1:1/k.csv");
  EXPECT_EQ(plan.areas[1].source, "http://127.0.0.1:1/t.csv");
  EXPECT_STREQ(plan.areas[2].area->name, "kyushu");
  EXPECT_EQ(plan.areas[2].source, "http://127.0.0.1:1/q.csv?a=b");
}

// A --source without an area's name is --area's alone: another area served
// through its own listener keeps its operator's file.
TEST(OptionsAreas, ASourceWithoutANameIsOnlyTheMainAreas) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--area", "tokyo", "--source", "http://127.0.0.1:1/t.csv", "--listen", "127.0.0.1:0",
                            "--listen", "127.0.0.1:0=kansai"},
                           &o, &error))
      << error;
  auto plan = PlanBridge(o);
  ASSERT_EQ(plan.areas.size(), 2u);
  EXPECT_STREQ(plan.areas[0].area->name, "tokyo");
  EXPECT_EQ(plan.areas[0].source, "http://127.0.0.1:1/t.csv");
  EXPECT_STREQ(plan.areas[1].area->name, "kansai");
  EXPECT_EQ(plan.areas[1].source, gw::bridge::FindArea("kansai")->source);
}

TEST(Areas, TenAreasAndTheDayInTheirSources) {
  ASSERT_EQ(gw::bridge::AllAreas().size(), 10u);
  EXPECT_STREQ(gw::bridge::FindArea("okinawa")->label, "沖縄");
  EXPECT_EQ(gw::bridge::FindArea("Tokyo"), nullptr);
  // 23:59 in Japan is still the 7th; a minute later it is the 8th, while in
  // UTC it is the 7th all along.
  const int64_t late = gw::bridge::JapanTimeToUnix(2026, 12, 7, 23, 59);
  EXPECT_EQ(gw::bridge::SourceForDay("http://x/juyo_06_{date}.csv", late), "http://x/juyo_06_20261207.csv");
  EXPECT_EQ(gw::bridge::SourceForDay("http://x/{date}/{date}.csv", late + 60), "http://x/20261208/20261208.csv");
  EXPECT_EQ(gw::bridge::SourceForDay("http://x/juyo-d1-j.csv", late), "http://x/juyo-d1-j.csv");
  EXPECT_EQ(gw::bridge::JapanDateDigits(gw::bridge::JapanTimeToUnix(2028, 2, 29, 0, 0)), "20280229");
}

// A source's login and query are the bridge's own secrets: what is shown
// and logged is the scheme, the host and the path.
TEST(Areas, ASourceIsShownWithoutItsLoginOrQuery) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://op:S3cretTok@127.0.0.1:18700/tokyo.csv?token=abc123", "http://127.0.0.1:18700/tokyo.csv"},
      {"https://www.tepco.co.jp/forecast/html/images/juyo-d1-j.csv", "https://www.tepco.co.jp/forecast/html/images/juyo-d1-j.csv"},
      {"https://op@x.invalid/juyo_06_{date}.csv#frag", "https://x.invalid/juyo_06_{date}.csv"},
      {"http://op:p?w#d@x.invalid/a@b.csv", "http://x.invalid/a@b.csv"},
      {"http://op:pw@x.invalid?key=1", "http://x.invalid"},
      {"http://x.invalid/q.csv?a=b@c", "http://x.invalid/q.csv"},
  };
  for (const auto& [given, shown] : cases) EXPECT_EQ(gw::bridge::ShownSource(given), shown) << given;
}

// The service's flags mean the same on every platform: they take no value,
// keep the other options, and exclude each other.
TEST(Options, ServiceFlagsKeepTheOtherOptions) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--install-service", "--listen", "0.0.0.0:8080", "--refresh", "60"}, &o, &error)) << error;
  EXPECT_TRUE(o.installService);
  EXPECT_FALSE(o.runAsService);
  ASSERT_EQ(o.listens.size(), 1u);
  EXPECT_EQ(o.listens[0].address, "0.0.0.0");
  EXPECT_EQ(o.refreshSeconds, 60);
  Options service;
  ASSERT_TRUE(ParseOptions({"--service", "--refresh", "60"}, &service, &error)) << error;
  EXPECT_TRUE(service.runAsService);
  EXPECT_THAT(Refusal({"--install-service", "--uninstall-service"}), HasSubstr("exclude each other"));
  EXPECT_THAT(Refusal({"--install-service", "--refresh", "0"}), HasSubstr("--refresh"));
}

// The address check is the same on both platforms now that it is Asio's:
// a scoped IPv6 address or a name is still refused.
TEST(Options, ListenTakesOnlyPlainAddresses) {
  EXPECT_THAT(Refusal({"--listen", "[fe80::1%eth0]:8080"}), HasSubstr("--listen"));
  EXPECT_THAT(Refusal({"--listen", "1.2.3:8080"}), HasSubstr("--listen"));
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--listen", "[::]:0"}, &o, &error)) << error;
  ASSERT_EQ(o.listens.size(), 1u);
  EXPECT_EQ(o.listens[0].address, "::");
}

}  // namespace

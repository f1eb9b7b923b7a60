// The proxy the Windows bridge hands WinHTTP, read from the environment as
// curl reads it natively.
#include "bridge/upstream/proxy_env.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using gw::bridge::EnvironmentProxy;
using gw::bridge::FindEnvironmentProxy;

EnvironmentProxy Find(bool secure, const std::string& host, std::map<std::string, std::string> env) {
  return FindEnvironmentProxy(secure, host, [&](const char* name) { return env[name]; });
}

TEST(ProxyEnvironment, TheSchemesOwnVariableAndADefaultPort) {
  EXPECT_EQ(Find(true, "www.tepco.co.jp", {{"https_proxy", "http://proxy.office:3128/"}}).server, "proxy.office:3128");
  EXPECT_EQ(Find(true, "www.tepco.co.jp", {{"HTTPS_PROXY", "proxy.office"}}).server, "proxy.office:1080");
  EXPECT_EQ(Find(true, "www.tepco.co.jp", {{"http_proxy", "proxy.office:3128"}}).server, "");
  EXPECT_EQ(Find(false, "www.tepco.co.jp", {{"http_proxy", "proxy.office:3128"}}).server, "proxy.office:3128");
  // Like curl, the upper-case HTTP_PROXY is ignored: a CGI's request can set it.
  EXPECT_EQ(Find(false, "www.tepco.co.jp", {{"HTTP_PROXY", "proxy.office:3128"}}).server, "");
  EXPECT_EQ(Find(true, "h", {{"https_proxy", "http://[::1]:8080"}}).server, "[::1]:8080");
  EXPECT_EQ(Find(true, "h", {{"https_proxy", "http://[::1]"}}).server, "[::1]:1080");
}

TEST(ProxyEnvironment, TheLoginInTheUrlIsDecoded) {
  EnvironmentProxy p = Find(true, "h", {{"https_proxy", "http://office%40x:p%3Ass%20w@proxy:8080"}});
  EXPECT_EQ(p.server, "proxy:8080");
  EXPECT_EQ(p.user, "office@x");
  EXPECT_EQ(p.password, "p:ss w");
}

TEST(ProxyEnvironment, NoProxyPassesHostsAndTheirSubdomainsBy) {
  const std::map<std::string, std::string> env = {{"https_proxy", "proxy:3128"},
                                                   {"no_proxy", "localhost, .tepco.co.jp ,10.0.0.1"}};
  EXPECT_EQ(Find(true, "www.tepco.co.jp", env).server, "");
  EXPECT_EQ(Find(true, "TEPCO.co.jp", env).server, "");
  EXPECT_EQ(Find(true, "nottepco.co.jp", env).server, "proxy:3128");
  EXPECT_EQ(Find(true, "10.0.0.1", env).server, "");
  EXPECT_EQ(Find(true, "example.jp", {{"https_proxy", "proxy:3128"}, {"NO_PROXY", "*"}}).server, "");
}

}  // namespace

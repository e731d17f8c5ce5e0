// HTTPS in the web client against a loopback TLS server with a certificate
// made inside the test: verification is on, the CA bundle setting is what
// makes a private certificate trusted, and the host name is checked too.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <thread>

#include "platform/desktop/desktop_web_client.h"
#include "tests/net/http/loopback_http_server.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

// A self-signed certificate that may act as its own CA, for `altName`
// ("IP:127.0.0.1", "DNS:other.example").
struct Certificate {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;

    explicit Certificate(const char* altName) {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Cove test"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, altName},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(cert, key, EVP_sha256());
    }
    ~Certificate() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    std::string Pem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, cert);
        char* data = nullptr;
        long length = BIO_get_mem_data(bio, &data);
        std::string out(data, static_cast<size_t>(length));
        BIO_free(bio);
        return out;
    }
};

class TlsServer {
public:
    explicit TlsServer(const Certificate& c) : server_(c.cert, c.key) {
        server_.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TlsServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
};

std::shared_ptr<WebTransfer> Fetch(const WebClientSettings& settings, const std::string& url) {
    DesktopWebClient client(settings);
    WebRequestOptions options;
    options.url = url;
    auto transfer = client.Start(options, nullptr, nullptr);
    EXPECT_TRUE(test::PumpFrames([] {}, [&] { return transfer->IsDone(); }));
    return transfer;
}

TEST(TlsWebClient, TrustsAPrivateCertificateOnlyThroughTheCaBundleAndChecksTheHostName) {
    test::TempDir dir;
    Certificate forLoopback("IP:127.0.0.1");
    Certificate forOtherHost("DNS:other.example");
    test::WriteFileBytes(dir / "loopback.pem", forLoopback.Pem());
    test::WriteFileBytes(dir / "other.pem", forOtherHost.Pem());
    TlsServer loopback(forLoopback);
    TlsServer other(forOtherHost);

    auto untrusted = Fetch(WebClientSettings{}, loopback.Url());
    EXPECT_EQ(untrusted->Result(), WebResult::ConnectionError);
    EXPECT_NE(untrusted->Error().find("certificate"), std::string::npos) << untrusted->Error();
    EXPECT_EQ(untrusted->Body(), "");

    WebClientSettings trusting;
    trusting.caBundlePath = (dir / "loopback.pem").string();
    auto trusted = Fetch(trusting, loopback.Url());
    EXPECT_EQ(trusted->Result(), WebResult::Success) << trusted->Error();
    EXPECT_EQ(trusted->Body(), "secure");

    WebClientSettings trustingOther;
    trustingOther.caBundlePath = (dir / "other.pem").string();
    auto wrongHost = Fetch(trustingOther, other.Url());
    EXPECT_EQ(wrongHost->Result(), WebResult::ConnectionError);
    EXPECT_NE(wrongHost->Error().find("subject name"), std::string::npos) << wrongHost->Error();
    EXPECT_EQ(wrongHost->Body(), "");
}

}  // namespace
}  // namespace cove

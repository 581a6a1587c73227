// Without a signing key, only the transport vouches for a package: one that
// came over https from a host whose certificate verifies is used, the same
// package over plain HTTP or from a host the client does not trust is not.

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <memory>
#include <thread>

#include "PatchTestSupport.h"
#include "platform/net/HttpClient.h"
#include "tests/support/zip/ZipBytes.h"

namespace {

std::string Pem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, size_t(n));
    BIO_free(bio);
    return pem;
}

// A self-signed certificate for 127.0.0.1, made fresh for each run.
struct Identity {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    Identity() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(cert, key, EVP_sha256());
    }
    ~Identity() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// A patch host on 127.0.0.1 speaking only TLS.
class TlsHost {
  public:
    TlsHost(const Identity& id, const std::string& path, std::string zip)
        : server_(id.cert, id.key), zip_(std::move(zip)) {
        server_.Get(path, [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(zip_, "application/zip");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_.is_running() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    ~TlsHost() {
        server_.stop();
        thread_.join();
    }
    bool Valid() const { return port_ > 0 && server_.is_valid(); }
    std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }

  private:
    httplib::SSLServer server_;
    std::string zip_;
    int port_ = -1;
    std::thread thread_;
};

}  // namespace

using ScriptPatchHttpsTest = PatchTest;

TEST_F(ScriptPatchHttpsTest, AnUnsignedPackageIsUsedOnlyOverVerifiedHttps) {
    plat::Config::Clear(ScriptPatch::kSigningKeySetting);
    const std::string zip = testsupport::ZipBytes({{"start.lua", "return 'over tls'"}});
    Identity id;
    TlsHost host(id, kPath, zip);
    ASSERT_TRUE(host.Valid());
    const std::string httpHost = plat::Config::Get(plat::config_keys::kWebHost);

    // Plain HTTP: refused without a signature.
    service.SetStaticFile(kPath, zip);
    EXPECT_FALSE(Launch());
    EXPECT_EQ(Outcome().ending, plua::ScriptOutcome::Ending::NotStarted);

    plat::Config::Set(plat::config_keys::kWebHost, host.BaseUrl());
    // A host whose certificate the client does not trust serves nothing.
    ForgetEverything();
    EXPECT_FALSE(Launch());
    EXPECT_EQ(Outcome().ending, plua::ScriptOutcome::Ending::NotStarted);

    // Trusted: the unsigned package is unpacked and runs.
    ForgetEverything();
    plat::SetTrustedCertificates(Pem(id.cert));
    EXPECT_TRUE(Launch()) << Outcome().error;
    EXPECT_EQ(Outcome().result, "over tls");

    plat::SetTrustedCertificates({});
    ForgetEverything();
    plat::Config::Set(plat::config_keys::kWebHost, httpHost);
}

#pragma once

#include <string>

namespace twk::platform {

// A server's request for credentials while a web view loads, and the answers
// to it. (What a page asks to capture: platform/CapturePermission.h.)

enum class AuthenticationMethod { httpBasic, httpDigest, htmlForm, serverTrust, clientCertificate, negotiate, other };

struct AuthenticationChallenge {
    AuthenticationMethod method = AuthenticationMethod::other;
    std::string host{};
    int port = 0;
    std::string realm{};
    std::string protocol{};
};

enum class AuthChallengeDisposition {
    useCredential,
    performDefaultHandling,
    cancelAuthenticationChallenge,
    rejectProtectionSpace
};
enum class CredentialPersistence { none, forSession, permanent };

struct Credential {
    std::string user{};
    std::string password{};
    CredentialPersistence persistence = CredentialPersistence::forSession;
    friend bool operator==(const Credential&, const Credential&) = default;
};

}  // namespace twk::platform

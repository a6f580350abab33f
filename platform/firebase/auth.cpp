#include "firebase/auth.h"

namespace norvind::firebase {

namespace {
std::unique_ptr<FirebaseAuth> g_auth;
}

FirebaseAuthException::FirebaseAuthException(QString code, QString message)
    : std::runtime_error(QStringLiteral("[firebase_auth/%1] %2").arg(code, message).toStdString())
    , code_(std::move(code))
    , message_(std::move(message))
{ }

AuthCredential GoogleAuthProvider::credential(const QString &idToken, const QString &accessToken)
{
    return AuthCredential { providerId(), idToken, accessToken };
}

FirebaseAuth *FirebaseAuth::instance()
{
    return g_auth.get();
}

void FirebaseAuth::setInstance(std::unique_ptr<FirebaseAuth> auth)
{
    g_auth = std::move(auth);
}

void FirebaseAuth::setInteractiveSignIn(const QString &providerId, InteractiveSignIn signIn)
{
    interactive_[providerId] = std::move(signIn);
}

QCoro::Task<UserCredential> FirebaseAuth::reauthenticateWithProvider(QString providerId)
{
    const auto it = interactive_.find(providerId);
    if (it == interactive_.end())
        throw FirebaseAuthException(QStringLiteral("operation-not-allowed"),
            QStringLiteral("No interactive sign-in for the provider %1 on this "
                           "platform.")
                .arg(providerId));
    InteractiveSignIn signIn = it->second; // a copy: the map may change while we wait
    auto signingIn = signIn();
    AuthCredential credential = co_await signingIn;
    auto reauthenticating = reauthenticateWithCredential(std::move(credential));
    co_return co_await reauthenticating;
}

} // namespace norvind::firebase

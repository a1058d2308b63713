// The login scene's side of the connection: connecting or hosting, the
// login request, and the server's answer.
#include <ClanLib/display.h>

#include "base/clock.h"
#include "base/log.h"
#include "client/app/input/pointer.h"
#include "client/client_network.h"
#include "client/globals.h"
#include "client/login/login_reply.h"
#include "client/login/scene_login.h"
#include "client/login/server_address.h"
#include "server/server.h"

void cSceneLogin::connectToServer(bool hostLocally)
{
    if (nickField.text.empty()) {
        state = loginstate::noNickname;
        base::logText("No nickname entered\n");
        return;
    }
    if (serverField.text.empty() && !hostLocally) {
        state = loginstate::noServer;
        base::logText("No server entered\n");
        return;
    }
    dialogSlide = 0;
    std::string password;
    if (state == loginstate::passwordRequired) {
        password = passwordField.text.empty() ? spectatorPassword_ : passwordField.text;
        passwordField.text.clear();
        if (attempt_.connected()) {
            state = loginstate::connecting;
            sendLogin(password);
            return;
        }
        // The server closed the connection while the prompt was open (its
        // login deadline): connect again and log in with the password at once.
    }

    endAttempt();
    loginPassword_ = password;
    state = loginstate::connecting;
    try {
        // Starting stops a server left running first, which would hold the port.
        if (hostLocally)
            embedded_.start();
        base::logText("trying to connect to server\n");
        const ServerAddress address = hostLocally ? ServerAddress{"localhost", std::to_string(embedded_.listenPort())}
                                                  : splitServerAddress(serverField.text);
        checkGamePort(address.port);
        attempt_ = theApp.network->session().connect(address.host, address.port);
        attemptHosts_ = hostLocally;
    } catch (...) {
        state = loginstate::startFailed;
        base::logText("some wierd error during connection\n");
        if (hostLocally)
            embedded_.stop();
    }
}

void cSceneLogin::endAttempt()
{
    attempt_.disconnect("No reason given");
    if (attemptHosts_)
        embedded_.stop();
    attempt_ = {};
    attemptHosts_ = false;
    awaitingReply_ = false;
}

void cSceneLogin::checkLoginDeadline(std::uint64_t now)
{
    if (!awaitingReply_ || state != loginstate::connecting || now - loginSentAt_ < loginReplyTimeoutMs)
        return;
    if (!deadlineReached_) {
        deadlineReached_ = true;
        return;
    }
    base::logText("The server did not answer the login\n");
    endAttempt();
    state = loginstate::noAnswer;
}

bool cSceneLogin::isAttempt(const net::ConnectionHandle& connection) const
{
    return attempt_.valid() && connection == attempt_;
}

void cSceneLogin::sendLogin(const std::string& password)
{
    base::logText("sending user informations\n");
    // Each text field of the request holds 19 characters and a NUL.
    constexpr std::size_t textLength = 19;
    const msg::LoginRequest request{nickField.text.substr(0, textLength), msg::protocolVersion,
                                    password.substr(0, textLength)};
    attempt_.send(msg::channelOf(msg::Kind::LoginRequest), msg::encode(request));
    awaitingReply_ = true;
    loginSentAt_ = base::nowMs();
    deadlineReached_ = false;
    passwordSent_ = !request.password.empty();
}

void cSceneLogin::onConnected(const net::ConnectionHandle& connection)
{
    if (!isAttempt(connection))
        return;
    // Only the server this program hosts gets its password, and one that
    // asked for a password the answer to the prompt.
    sendLogin(attemptHosts_ ? embedded_.password : loginPassword_);
}

void cSceneLogin::onDisconnected(const net::ConnectionHandle& connection)
{
    if (!isAttempt(connection))
        return;
    // The password prompt stays until the player answers it; the answer
    // then connects again.
    if (state == loginstate::idle || state == loginstate::connecting) {
        state = loginstate::connectionFailed;
        base::logText("connect failed\n");
    }
    endAttempt();
}

void cSceneLogin::onReciveLogin(const net::Bytes& payload, const net::ConnectionHandle& connection)
{
    if (!isAttempt(connection) || state != loginstate::connecting)
        return;
    awaitingReply_ = false;
    base::logText("server answer received -> cSceneLogin::onServerRespond\n");
    std::string problem;
    const std::optional<LoginReply> reply = readLoginReply(payload, problem);
    if (!reply) {
        base::logf("Dropping the Login reply from %s: %s\n", connection.address().c_str(), problem.c_str());
        state = loginstate::connectionFailed;
        endAttempt();
        return;
    }
    switch (reply->result) {
    case loginresult::serverFull:
        state = loginstate::serverFull;
        break;
    case loginresult::alreadyLoggedIn:
        state = loginstate::connectionFailed;
        break;
    case loginresult::wrongVersion:
        state = loginstate::wrongVersion;
        neededVersion = reply->version;
        break;
    case loginresult::passwordRequired:
        state = loginstate::passwordRequired;
        wrongPassword = passwordSent_;
        break;
    default:
        break;
    }
    if (!isAccepted(reply->result)) {
        base::logf("Error %d\n", static_cast<int>(static_cast<std::int8_t>(reply->result)));
        if (reply->result > loginresult::acceptedAsSpectator)
            state = loginstate::connectionFailed;
        // The server keeps the connection only to hear a password.
        if (reply->result != loginresult::passwordRequired)
            endAttempt();
        return;
    }

    base::logf("cSceneLogin::onReciveLogin - Response: %d, MyPlayerID: %d - NumPlayers: %d\n", reply->result,
               reply->playerId, static_cast<int>(reply->players.size()));
    applyLoginReply(*reply, nickField.text, game_);
    disconnectInput();
    // The game view owns the connection (and a hosted server) from now on.
    theApp.network->server = attempt_;
    attempt_ = {};
    attemptHosts_ = false;
    acceptLogin(reply->result);
    saveConfig();
    state = loginstate::idle;
}

void cSceneLogin::acceptLogin(std::uint8_t result)
{
    if (result == loginresult::acceptedAsSpectator) {
        pointer().setPosition(512, 384);
        game_.spectatorClient = true;
        sceneManager.setCurrent(sceneid::team);
        sceneManager.setBackground(sceneid::game);
        sceneManager.setCurrent(sceneid::game);
    } else {
        game_.spectatorClient = false;
        sceneManager.setCurrent(sceneid::team);
        sceneManager.setBackground(sceneid::game);
    }
}

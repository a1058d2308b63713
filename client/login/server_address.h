#pragma once
// The login screen's server text: a host, optionally ":" and a port.
#include <string>

inline constexpr const char* defaultGamePort = "8738";

struct ServerAddress {
    std::string host;
    std::string port;
};

// The host is the text before the first ":", the port all after it, or
// "8738" without a ":". So an IPv6 literal cannot be given; names and IPv4
// addresses can.
ServerAddress splitServerAddress(const std::string& text);

// A decimal number from 1 to 65535, without sign or blanks.
bool isGamePort(const std::string& port);
// Throws CL_Error unless isGamePort.
void checkGamePort(const std::string& port);

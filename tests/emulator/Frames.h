#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>

// '<', the payload and the CRC-16, as on the wire.
QByteArray Frame(std::initializer_list<std::uint8_t> payload);
QByteArray Frame(const QByteArray& payload);

// Request frames.
QByteArray IdentifyRequest();
QByteArray DisconnectRequest();
QByteArray SelectRequest(std::uint8_t family, std::uint8_t addressMode = 0);
QByteArray ReadRequest(std::uint8_t command, std::uint16_t address);
QByteArray WriteRequest(std::uint8_t command, std::uint16_t address, const QByteArray& data);

// The reply to Identify from a programmer with the default version 2.b and
// serial number 00 1c a5 07.
QByteArray DefaultIdentifyReply();

// What arrived in place of `expected`: "ok", "none", "bad crc" (the right
// payload with a wrong CRC), "N garbage, ok", or "other".
QString Verdict(const QByteArray& received, const QByteArray& expected);

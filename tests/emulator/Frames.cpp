/*
 * Builds request frames and classifies replies for the emulator tests. Each request builder lays
 * out its payload and hands it to Frame, which adds the start byte and checksum. Verdict compares
 * received bytes with an expected frame and returns a short text.
 */
#include "Frames.h"

#include "protocol/Crc16.h"

QByteArray Frame(const QByteArray& payload)
{
    QByteArray frame = '<' + payload;
    // The checksum covers the leading '<' as well as the payload, and goes out low byte first:
    // 0x1CA5 is sent as A5 1C.
    const std::uint32_t crc = vetlis::Crc16(reinterpret_cast<const std::uint8_t*>(frame.constData()),
                                            static_cast<std::size_t>(frame.size()));
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

QByteArray Frame(std::initializer_list<std::uint8_t> payload)
{
    QByteArray bytes;
    for (const std::uint8_t byte : payload)
        bytes.append(static_cast<char>(byte));
    return Frame(bytes);
}

QByteArray IdentifyRequest()
{
    return Frame({0x02});
}

QByteArray DisconnectRequest()
{
    return Frame({0x01});
}

QByteArray SelectRequest(std::uint8_t family, std::uint8_t addressMode)
{
    return Frame({0x10, family, addressMode});
}

QByteArray ReadRequest(std::uint8_t command, std::uint16_t address)
{
    // The address goes high byte first, unlike the checksum: 0x0123 becomes 01 23.
    return Frame({command, 0xA0, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), 0x20});
}

QByteArray WriteRequest(std::uint8_t command, std::uint16_t address, const QByteArray& data)
{
    QByteArray payload;
    payload.append(static_cast<char>(command));
    payload.append(static_cast<char>(0xA0));
    payload.append(static_cast<char>(address >> 8));
    payload.append(static_cast<char>(address & 0xFF));
    // The length has a single byte, so data must not exceed 255 bytes; 256 would be sent as 0.
    payload.append(static_cast<char>(data.size()));
    payload.append(data);
    return Frame(payload);
}

QByteArray DefaultIdentifyReply()
{
    return QByteArray::fromHex("3C02020B001CA5073FFD");
}

QString Verdict(const QByteArray& received, const QByteArray& expected)
{
    if (received.isEmpty())
        return "none";
    if (received == expected)
        return "ok";
    // Three stray bytes ahead of the right frame give "3 garbage, ok". The search stops at the
    // first '<', so garbage holding one ends up as "other".
    const qsizetype start = received.indexOf('<');
    if (start > 0 && received.mid(start) == expected)
        return QString("%1 garbage, ok").arg(start);
    if (received.size() == expected.size() && received.chopped(2) == expected.chopped(2))
        return "bad crc";
    return "other";
}

/*
 * Drives a serial port with overlapped system calls, so that a read can wait for bytes and for a
 * wake event at once. Open takes the port for itself, sets the line up and creates one event for
 * reads and one for writes. Write and Read start a transfer, wait for it or cancel it, and return
 * only after the system has let go of the buffer. A failed transfer closes the port, after which
 * IsOpen is false and later calls report the loss until Open is called again. Each direction has a
 * single event, so only one read and one write may run at a time.
 */
#include "SerialPort.h"

#include <algorithm>
#include <cwctype>

#include <windows.h>

namespace vetlis::platform {

namespace {

HANDLE AsHandle(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

std::intptr_t AsValue(HANDLE handle)
{
    return reinterpret_cast<std::intptr_t>(handle);
}

// The gap between two bytes that ends a read before it is full: a reply comes
// at line speed, so a gap this long means the sender has paused.
constexpr DWORD QuietBetweenBytesMs = 20;

// The system's words for an error, in UTF-8.
std::string SystemText(DWORD error)
{
    // The system allocates this buffer itself, which is why its address is passed and why
    // LocalFree must release it.
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string utf8;
    if (length > 0) {
        // The first conversion only measures the UTF-8 length; the second fills the string.
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        utf8.resize(static_cast<std::size_t>(size));
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr, nullptr);
    }
    ::LocalFree(text);
    // System messages end in a full stop and a line break, which would look odd inside a longer
    // sentence: "Access is denied.\r\n" becomes "Access is denied".
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ' || utf8.back() == '.'))
        utf8.pop_back();
    return utf8.empty() ? "error " + std::to_string(error) : utf8;
}

// COM1 to COM9 also open by their bare names, but COM10 and up need the device prefix, so every
// name gets it. A name that already has it stays as it is.
std::wstring DevicePath(const std::wstring& name)
{
    if (name.rfind(L"\\\\.\\", 0) == 0)
        return name;
    return L"\\\\.\\" + name;
}

// A port held by another program and one this user may not open both come
// back as "access denied". Opening it for no access at all passes the rights
// check but not a program's hold, which tells the two apart.
SerialOpenProblem DeniedWhy(const std::wstring& path)
{
    const HANDLE probe = ::CreateFileW(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return SerialOpenProblem::Busy;
    ::CloseHandle(probe);
    return SerialOpenProblem::NoPermission;
}

bool Configure(HANDLE port)
{
    // The driver's present settings are read first, so that fields not set below keep values the
    // driver accepts.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(port, &dcb))
        return false;
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    // Windows supports binary mode only. The flow control and character replacement fields below
    // are switched off so that every byte value passes unchanged and sending never waits for the
    // other side.
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (::SetCommState(port, &dcb))
        return true;
    // A line without modem signals (wine's pseudo-terminal) refuses DTR and
    // RTS; the bytes go through all the same.
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    return ::SetCommState(port, &dcb);
}

// Finishes an overlapped transfer that was started: waits for it when wait is
// true, else cancels it first. How many bytes went through.
DWORD Finish(HANDLE port, OVERLAPPED& transfer, bool cancel, DWORD& error)
{
    // Cancelling only asks for an end. The TRUE below then waits until the transfer is really
    // over, because the system may write to the buffer and the OVERLAPPED until that moment, and
    // both belong to the caller. Bytes that came before the cancel are still counted.
    if (cancel)
        ::CancelIoEx(port, &transfer);
    DWORD done = 0;
    error = ::GetOverlappedResult(port, &transfer, &done, TRUE) ? ERROR_SUCCESS : ::GetLastError();
    return done;
}

// Joins all digits of a name into one number: COM10 gives 10, and a name without digits gives 0.
// Used only for sorting.
unsigned PortNumber(const std::wstring& name)
{
    unsigned number = 0;
    for (const wchar_t c : name) {
        if (std::iswdigit(c))
            number = number * 10 + static_cast<unsigned>(c - L'0');
    }
    return number;
}

} // namespace

SerialPort::~SerialPort()
{
    Close();
}

SerialOpenResult SerialPort::Open(const std::wstring& name)
{
    // Opening again drops the port held so far, even when the new one then fails to open.
    Close();
    const std::wstring path = DevicePath(name);
    // The share mode of 0 keeps other programs out while the port is open here.
    const HANDLE port = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return {SerialOpenProblem::NoDevice, error, SystemText(error)};
        case ERROR_SHARING_VIOLATION:
            return {SerialOpenProblem::Busy, error, SystemText(error)};
        case ERROR_ACCESS_DENIED:
            return {DeniedWhy(path), error, SystemText(error)};
        default:
            return {SerialOpenProblem::Other, error, SystemText(error)};
        }
    }
    // Manual-reset events, as overlapped calls expect; they are reset by hand before each
    // transfer.
    const HANDLE readDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE writeDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    COMMTIMEOUTS timeouts{};
    // A write that makes no headway ends after two seconds instead of hanging.
    timeouts.WriteTotalTimeoutConstant = 2000;
    if (readDone == nullptr || writeDone == nullptr || !Configure(port) || !::SetCommTimeouts(port, &timeouts)
        || !::PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR)) {
        // Taken before the handles are closed, since closing may replace the last error. The
        // members are not set yet, so these handles must be released here.
        const DWORD error = ::GetLastError();
        for (const HANDLE handle : {readDone, writeDone, port}) {
            if (handle != nullptr)
                ::CloseHandle(handle);
        }
        return {SerialOpenProblem::Other, error, SystemText(error)};
    }
    handle_ = AsValue(port);
    readDone_ = AsValue(readDone);
    writeDone_ = AsValue(writeDone);
    // No timeout asked for is negative by the time it reaches SetReadTimeout, so -1 makes the
    // first read set the timeouts.
    readTimeout_ = -1;
    return {};
}

// Each handle becomes -1 once closed, so a second call, or the destructor after a loss, finds
// nothing to close.
void SerialPort::Close()
{
    for (std::intptr_t* handle : {&handle_, &readDone_, &writeDone_}) {
        if (*handle != -1)
            ::CloseHandle(AsHandle(*handle));
        *handle = -1;
    }
}

void SerialPort::Lost()
{
    Close();
}

bool SerialPort::Write(const std::uint8_t* data, std::size_t length)
{
    const HANDLE port = AsHandle(handle_);
    std::size_t done = 0;
    while (IsOpen() && done < length) {
        OVERLAPPED transfer{};
        transfer.hEvent = AsHandle(writeDone_);
        ::ResetEvent(transfer.hEvent);
        // Long data goes out in pieces of at most 65536 bytes: 100000 bytes take 65536 and then
        // 34464, if each write is complete.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(length - done, 65536));
        DWORD written = 0;
        DWORD error = ERROR_SUCCESS;
        if (::WriteFile(port, data + done, piece, &written, &transfer))
            ::GetOverlappedResult(port, &transfer, &written, FALSE);
        else if ((error = ::GetLastError()) == ERROR_IO_PENDING)
            written = Finish(port, transfer, false, error);
        // A write that ran into its timeout may end without an error but with no bytes sent; that
        // too counts as a lost port. A partial write goes on with the rest.
        if (error != ERROR_SUCCESS || written == 0) {
            Lost();
            return false;
        }
        done += written;
    }
    return IsOpen();
}

bool SerialPort::SetReadTimeout(int milliseconds)
{
    // Reads often repeat the same wait, and the system call is needed only when the time changes.
    if (milliseconds == readTimeout_)
        return true;
    COMMTIMEOUTS timeouts{};
    // SetCommTimeouts replaces all the timeouts together, so the write limit has to be given again
    // or writes could wait forever.
    timeouts.WriteTotalTimeoutConstant = 2000;
    // The interval starts counting only after the first byte; until then just the total time runs.
    timeouts.ReadIntervalTimeout = QuietBetweenBytesMs;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(milliseconds);
    if (!::SetCommTimeouts(AsHandle(handle_), &timeouts))
        return false;
    readTimeout_ = milliseconds;
    return true;
}

SerialReadResult SerialPort::Read(std::uint8_t* data, std::size_t length, int milliseconds, std::intptr_t wake)
{
    if (!IsOpen())
        return {SerialReadEnd::Gone, 0};
    // What is waiting, without a wait: read only as many bytes as the driver
    // holds. (The timeouts meant for this, MAXDWORD and zeros, leave an
    // overlapped read pending on wine.)
    if (milliseconds <= 0) {
        DWORD errors = 0;
        COMSTAT status{};
        // Used for the queue count it returns; it also clears any line error the driver is
        // holding.
        if (!::ClearCommError(AsHandle(handle_), &errors, &status)) {
            Lost();
            return {SerialReadEnd::Gone, 0};
        }
        // The wake event is not looked at on this path, as nothing is waited for.
        if (status.cbInQue == 0)
            return {SerialReadEnd::TimedOut, 0};
        // With 64 bytes asked for and 5 waiting, the read is for 5 and ends as soon as they are
        // copied. The short timeout below is only a limit, since a total of 0 would mean no limit
        // at all.
        length = std::min<std::size_t>(length, status.cbInQue);
        milliseconds = static_cast<int>(QuietBetweenBytesMs);
    }
    if (!SetReadTimeout(milliseconds)) {
        Lost();
        return {SerialReadEnd::Gone, 0};
    }
    const HANDLE port = AsHandle(handle_);
    OVERLAPPED transfer{};
    transfer.hEvent = AsHandle(readDone_);
    ::ResetEvent(transfer.hEvent);
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(length, 65536));
    DWORD read = 0;
    DWORD error = ERROR_SUCCESS;
    bool woken = false;
    if (::ReadFile(port, data, wanted, &read, &transfer)) {
        ::GetOverlappedResult(port, &transfer, &read, FALSE);
    } else if ((error = ::GetLastError()) == ERROR_IO_PENDING) {
        // The read's event stands first because the lowest index wins when both are set: a
        // finished read is reported before a wake.
        const HANDLE events[] = {transfer.hEvent, AsHandle(wake)};
        const DWORD count = wake == -1 ? 1 : 2;
        // The driver's own timeout ends the read; the margin only guards
        // against a driver that never does.
        const DWORD ended = ::WaitForMultipleObjects(count, events, FALSE, static_cast<DWORD>(milliseconds) + 1000);
        woken = ended == WAIT_OBJECT_0 + 1;
        // Any other end of the wait, whether by the wake, the margin or a failure, must cancel the
        // read, or it would go on writing into data after the return.
        read = Finish(port, transfer, ended != WAIT_OBJECT_0, error);
    }
    // Bytes go before everything else, even a wake or an error, because they have left the
    // driver's queue and would be lost. An error that lasts shows up at a later read.
    if (read > 0)
        return {SerialReadEnd::Bytes, read};
    switch (error) {
    case ERROR_SUCCESS:
    case ERROR_TIMEOUT:  // wine's end of a read whose time ran out
    // The read was cancelled, by the wake or by the margin; woken tells which, and the port stays
    // open.
    case ERROR_OPERATION_ABORTED:
        return {woken ? SerialReadEnd::Woken : SerialReadEnd::TimedOut, 0};
    default:
        Lost();
        return {SerialReadEnd::Gone, 0};
    }
}

void SerialPort::DiscardInput()
{
    if (IsOpen())
        ::PurgeComm(AsHandle(handle_), PURGE_RXCLEAR);
}

std::vector<std::wstring> SerialPortNames()
{
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    // The key may be missing on a machine without serial ports, which gives an empty list.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD valueNameLength = static_cast<DWORD>(std::size(valueName));
        wchar_t port[256];
        // One character is held back for the terminator added below, since registry text may be
        // stored without one.
        DWORD portBytes = sizeof port - sizeof(wchar_t);
        DWORD type = 0;
        const LONG status = ::RegEnumValueW(key, index, valueName, &valueNameLength, nullptr, &type,
                                            reinterpret_cast<BYTE*>(port), &portBytes);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS || type != REG_SZ)
            continue;
        // If the stored text has its own terminator, this adds a second one after it, and the name
        // ends at the first.
        port[portBytes / sizeof(wchar_t)] = L'\0';
        names.emplace_back(port);
    }
    ::RegCloseKey(key);
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        const unsigned x = PortNumber(a);
        const unsigned y = PortNumber(b);
        // Names with equal numbers are ordered by their text, so the order does not depend on how
        // the registry lists them.
        return x != y ? x < y : a < b;
    });
    return names;
}

} // namespace vetlis::platform

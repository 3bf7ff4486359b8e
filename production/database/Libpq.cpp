/*
 * Loads the PostgreSQL client library at run time and fills a table of pointers to its functions.
 * Load opens the library and has Find look up each name; the result, good or bad, stays in one
 * static Loading that LoadedLibpq hands out. Callers get the table only when every name was found,
 * so they need not test single pointers.
 */
#include "Libpq.h"

#include "platform/SharedLibrary.h"

#include <string>

namespace vetlis {

namespace {

#ifdef _WIN32
constexpr const char* LibraryName = "libpq.dll";
#else
constexpr const char* LibraryName = "libpq.so.5";
#endif

struct Loading {
    Libpq functions{};
    QString error;
    bool ok = false;
};

// The pointer's type comes from the table's member, but nothing ties that member to the name in
// the string: a wrong pair would still compile. The error keeps the first missing name.
template <typename Function>
bool Find(void* library, Function& function, const char* name, QString& error)
{
    function = reinterpret_cast<Function>(platform::SharedLibraryFunction(library, name));
    if (function == nullptr && error.isEmpty())
        error = QStringLiteral("%1 has no %2: a libpq older than this vetlis needs").arg(QLatin1String(LibraryName),
                                                                                        QLatin1String(name));
    return function != nullptr;
}

Loading Load()
{
    Loading result;
    std::string reason;
    // The handle is not kept and the library not unloaded here, so the pointers found in it stay
    // usable.
    void* library = platform::LoadSharedLibrary(LibraryName, reason);
    if (library == nullptr) {
        result.error = QStringLiteral("the PostgreSQL client library cannot be loaded (%1)")
                           .arg(QString::fromLocal8Bit(reason.c_str()));
        return result;
    }
    Libpq& f = result.functions;
    QString& e = result.error;
    result.ok = true;
// Find stands left of the && so that it runs for each name even after one was missing; a single
// miss keeps ok false to the end.
#define VETLIS_FIND(member, name) result.ok = Find(library, f.member, name, e) && result.ok
    VETLIS_FIND(conndefaults, "PQconndefaults");
    VETLIS_FIND(conninfoParse, "PQconninfoParse");
    VETLIS_FIND(conninfoFree, "PQconninfoFree");
    VETLIS_FIND(conninfo, "PQconninfo");
    VETLIS_FIND(freemem, "PQfreemem");
    VETLIS_FIND(connectStartParams, "PQconnectStartParams");
    VETLIS_FIND(connectPoll, "PQconnectPoll");
    VETLIS_FIND(finish, "PQfinish");
    VETLIS_FIND(status, "PQstatus");
    VETLIS_FIND(errorMessage, "PQerrorMessage");
    VETLIS_FIND(socket, "PQsocket");
    VETLIS_FIND(setnonblocking, "PQsetnonblocking");
    VETLIS_FIND(setNoticeProcessor, "PQsetNoticeProcessor");
    VETLIS_FIND(sendQuery, "PQsendQuery");
    VETLIS_FIND(sendQueryParams, "PQsendQueryParams");
    VETLIS_FIND(flush, "PQflush");
    VETLIS_FIND(consumeInput, "PQconsumeInput");
    VETLIS_FIND(isBusy, "PQisBusy");
    VETLIS_FIND(getResult, "PQgetResult");
    VETLIS_FIND(resultStatus, "PQresultStatus");
    VETLIS_FIND(resultErrorField, "PQresultErrorField");
    VETLIS_FIND(resultErrorMessage, "PQresultErrorMessage");
    VETLIS_FIND(clear, "PQclear");
    VETLIS_FIND(ntuples, "PQntuples");
    VETLIS_FIND(nfields, "PQnfields");
    VETLIS_FIND(getisnull, "PQgetisnull");
    VETLIS_FIND(getvalue, "PQgetvalue");
    VETLIS_FIND(getCancel, "PQgetCancel");
    VETLIS_FIND(cancel, "PQcancel");
    VETLIS_FIND(freeCancel, "PQfreeCancel");
#undef VETLIS_FIND
    return result;
}

} // namespace

const Libpq* LoadedLibpq(QString& error)
{
    // Initialised once, even when several threads come here together: the others wait for the
    // first.
    static const Loading loading = Load();
    error = loading.error;
    return loading.ok ? &loading.functions : nullptr;
}

} // namespace vetlis

#pragma once

#include <QString>

namespace vetlis {

// libpq's reason for a database that cannot be used, for a Russian sentence:
// what it comes to, in the person's words, then libpq's own words, cleaned of
// tabs, line breaks and a closing full stop, for whoever sets the server up:
// "сервер не принимает соединений (подробно: connection to server at ...
// failed: Connection refused Is the server running on that host and accepting
// TCP/IP connections?)".
QString DatabaseTrouble(const QString& reason);

} // namespace vetlis

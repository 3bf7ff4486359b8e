#pragma once

#include <QIdentityProxyModel>
#include <QLocale>

namespace vetlis {

// The file dialog's listing with sizes and dates written in the dialog's locale.
// Qt's file system model writes them in the system's locale, which on a bench
// computer set to English makes the Russian dialog show "bytes" and "Dec".
class LocalisedFileListing : public QIdentityProxyModel {
    Q_OBJECT
public:
    LocalisedFileListing(const QLocale& locale, QObject* parent);

    QVariant data(const QModelIndex& index, int role) const override;

private:
    QLocale locale_;
};

} // namespace vetlis

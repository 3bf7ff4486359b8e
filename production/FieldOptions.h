#pragma once

#include "ChipFields.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>

namespace vetlis {

// The fields as the command line spells them, taken one option at a time in
// the order given: --serial, --step and --last (for the --serial before
// them), --records and --checksum. vetlis-cli, the production window's
// command line and its list of fields read them alike.
struct FieldRequest {
    ChipFields Fields;
    // --records: the address and the list's file, read when the line starts.
    std::optional<std::pair<std::uint32_t, QString>> RecordsFile;
    // --step or --last given before any --serial.
    std::optional<std::uint64_t> LeadingStep;
    std::optional<std::uint64_t> LeadingLast;

    bool Numbered() const { return !Fields.Numbers.empty() || RecordsFile; }

    // Whether name is one of the field options.
    static bool Takes(const QString& name);
    // The complaint when value will not do for the option.
    QString Apply(const QString& name, const QString& value);
    // Once every option is in: a leading --step or --last goes to the first
    // --serial, or with --records alone to the numbers that count the records.
    void Finish();
    // "--serial 0x10:4:1 --step 2": options and their values in one text, as
    // the production window keeps a field; the complaint when it will not do.
    QString ApplyText(const QString& text);
};

} // namespace vetlis

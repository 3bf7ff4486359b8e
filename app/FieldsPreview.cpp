/*
 * Builds a preview of the bytes the next number puts into a chip, or a sentence naming the first
 * obstacle met. The settings become fields, which are checked against the chip's size; then the
 * next number is chosen, patched into an image in memory and its bytes described from there.
 * Nothing is patched until the earlier checks have passed.
 */
#include "FieldsPreview.h"

#include "image/FileChoice.h"
#include "production/DatabaseLikeText.h"
#include "production/FilePath.h"
#include "production/SerialCounter.h"

#include <memory>

namespace vetlis {

QString FieldsPreviewText(const ProductionSettings& settings)
{
    FieldRequest request;
    if (const QString error = FieldsOf(settings, request); !error.isEmpty())
        return QStringLiteral("Поле не подходит: %1.").arg(error);
    ChipFields fields = request.Fields;
    if (request.RecordsFile) {
        QString error;
        const std::shared_ptr<const RecordList> list = RecordList::Read(request.RecordsFile->second, error);
        if (!list)
            return QStringLiteral("Список записей не подходит: %1.").arg(error);
        // The list joins the fields before the layout check and the counting of numbers, as both
        // work on these fields.
        fields.Records = ListField{request.RecordsFile->first, list};
    }
    const std::uint32_t chipSize = ChipEntryOf(settings.Chip).Size;
    if (const QString problem = FieldLayoutProblem(fields, chipSize); !problem.isEmpty())
        return QStringLiteral("Поля не помещаются в микросхему: %1.").arg(problem);

    // The counter file, when there is one, says which number comes next.
    const std::optional<std::uint64_t> counted =
        LooksLikeDatabase(settings.CounterFile) ? std::nullopt : NextNumberInCounterFile(settings.CounterFile);
    // With a database as counter, or no number from the counter file, the preview starts at the
    // fields' first number.
    const std::uint64_t next = counted.value_or(fields.First());
    const std::uint64_t left = fields.LeftFrom(next);
    // The number may come from the counter file, so the fields must confirm that they can give it.
    if (left == 0 || !fields.Gives(next))
        return QStringLiteral("Номеров не осталось: %1.").arg(fields.UsedUpReason());

    auto image = std::make_unique<MemoryImage>();
    image->FillForLoad();
    const FileChoiceResult loaded = LoadImageFile(FilePath(settings.ImageFile), settings.Format, *image);
    const bool withImage = loaded.Kind == ChoiceKind::Loaded;
    // Filling again clears whatever an unsuccessful load may have put into the image.
    if (!withImage)
        image->FillForLoad();
    // Patching follows the load so that the fields' bytes lie over the file's.
    fields.Patch(*image, next);
    QString text = QStringLiteral("%1 № %2: %3")
                       .arg(counted ? QStringLiteral("Следующая микросхема") : QStringLiteral("Первая микросхема"))
                       .arg(static_cast<qulonglong>(next))
                       .arg(fields.BytesText(*image));
    if (!withImage && !fields.Checksums.empty())
        text += QStringLiteral(" (контрольная сумма — без файла прошивки)");
    return text + QStringLiteral("\nОсталось номеров: %1, последний № %2.")
                      .arg(static_cast<qulonglong>(left))
                      .arg(static_cast<qulonglong>(fields.Largest()));
}

} // namespace vetlis

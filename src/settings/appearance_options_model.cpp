/*
 * Presents the three theme choices as a list model whose row count never changes; only the labels
 * and the checked flag move. The checked row follows the bound ThemePreferenceModel, or the system
 * option while none is bound. All rows are re-announced when that preference or the translation
 * language changes, so views re-read the labels and the checked mark together.
 */
#include "settings/appearance_options_model.h"

#include <array>

namespace {

// Row order is this array's order, and a row's value is the enum's integer, so the checked test
// compares it directly with preferenceIndex().
constexpr std::array kOptions = {ThemePreference::system, ThemePreference::light,
                                 ThemePreference::dark};

}  // namespace

AppearanceOptionsModel::AppearanceOptionsModel(QObject* parent) : QAbstractListModel(parent) {
    connect(&texts_, &Translator::translationsChanged, this, &AppearanceOptionsModel::refresh);
}

void AppearanceOptionsModel::setSource(ThemePreferenceModel* model) {
    if (source_ == model) {
        return;
    }
    // Only one source stays connected at a time; disconnecting a connection that was never made
    // just returns false, so the first call needs no check.
    disconnect(sourceConnection_);
    source_ = model;
    if (model) {
        sourceConnection_ = connect(model, &ThemePreferenceModel::preferenceChanged, this,
                                    &AppearanceOptionsModel::refresh);
    }
    // Refreshes even for a null source, so the checked row falls back to the system option.
    refresh();
}

int AppearanceOptionsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kOptions.size());
}

QVariant AppearanceOptionsModel::data(const QModelIndex& index, int role) const {
    // Invalid or child indexes are turned away before the array is read, so the row used below is
    // always within the three options.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const ThemePreference option = kOptions[static_cast<size_t>(index.row())];
    switch (role) {
        case ValueRole:
            return static_cast<int>(option);
        case Qt::DisplayRole:
        case LabelRole:
            return texts_.t(labelKey(option));
        case CheckedRole:
            // Only the row whose enum integer equals current() reports true; if current() returns
            // dark's integer, only the third row is checked.
            return static_cast<int>(option) == current();
        default:
            return {};
    }
}

QHash<int, QByteArray> AppearanceOptionsModel::roleNames() const {
    return {{ValueRole, "value"}, {LabelRole, "label"}, {CheckedRole, "current"}};
}

int AppearanceOptionsModel::current() const {
    return source_ ? source_->preferenceIndex() : static_cast<int>(ThemePreference::system);
}

QString AppearanceOptionsModel::currentLabel() const {
    return texts_.t(labelKey(static_cast<ThemePreference>(current())));
}

QString AppearanceOptionsModel::labelKey(ThemePreference preference) {
    switch (preference) {
        case ThemePreference::light:
            return QStringLiteral("me.themeLight");
        case ThemePreference::dark:
            return QStringLiteral("me.themeDark");
        case ThemePreference::system:
            // The system choice falls through to the shared fallback below, as does any integer
            // outside the three cases.
            break;
    }
    return QStringLiteral("me.themeSystem");
}

void AppearanceOptionsModel::refresh() {
    // The range always spans all three rows; the value role is left out because a row's value
    // never changes.
    emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole, LabelRole, CheckedRole});
    emit currentChanged();
}

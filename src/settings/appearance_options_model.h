#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>

#include "configs/theme/theme_preference_model.h"
#include "i18n/translator.h"

// The items of the appearance menu: follow system, light, dark, in this order, each with its
// label and whether it is the current choice (exactly one is).
class AppearanceOptionsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString currentLabel READ currentLabel NOTIFY currentChanged)
    Q_PROPERTY(int current READ current NOTIFY currentChanged)
public:
    enum Role { ValueRole = Qt::UserRole + 1, LabelRole, CheckedRole };

    explicit AppearanceOptionsModel(QObject* parent = nullptr);

    void setSource(ThemePreferenceModel* model);
    ThemePreferenceModel* source() const { return source_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int current() const;
    QString currentLabel() const;
    static QString labelKey(ThemePreference preference);

signals:
    void currentChanged();

private:
    void refresh();

    QPointer<ThemePreferenceModel> source_;
    QMetaObject::Connection sourceConnection_;
    Translator texts_;
};

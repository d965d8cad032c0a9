#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>

#include "i18n/translator.h"

// The questions and answers of the desktop's FAQ, in order, in the current language.
class FaqItemsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by DesktopMePageController")
public:
    enum Role { QuestionRole = Qt::UserRole + 1, AnswerRole };

    explicit FaqItemsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    Translator texts_;
};

// The controls style comes from the configuration App carries: Basic, which the theme draws on.
#include <QQuickStyle>

#include <gtest/gtest.h>

TEST(ControlsStyle, IsBasicFromTheBuiltInConfiguration) {
    ASSERT_FALSE(qEnvironmentVariableIsSet("QT_QUICK_CONTROLS_STYLE"));
    EXPECT_EQ(QQuickStyle::name().toStdString(), "Basic");
}

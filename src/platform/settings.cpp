#include "platform/settings.h"

#include "platform/appidentity.h"

namespace {

// The keys of the settings file. The first two predate the others and keep their names.
namespace Keys {
constexpr QLatin1StringView outputFolder{"PelorinOutputFolder"};
constexpr QLatin1StringView engineVersion{"PelorinEngineVersion"};
constexpr QLatin1StringView kind{"PelorinDownloadKind"};
constexpr QLatin1StringView quality{"PelorinVideoQuality"};
constexpr QLatin1StringView audioFormat{"PelorinAudioFormat"};
constexpr QLatin1StringView audioQuality{"PelorinAudioQuality"};
constexpr QLatin1StringView browserCookies{"PelorinBrowserCookies"};
constexpr QLatin1StringView embedMetadata{"PelorinEmbedMetadata"};
constexpr QLatin1StringView embedThumbnail{"PelorinEmbedThumbnail"};
constexpr QLatin1StringView downloadSubtitles{"PelorinDownloadSubtitles"};
constexpr QLatin1StringView removeSponsors{"PelorinRemoveSponsors"};
constexpr QLatin1StringView windowGeometry{"PelorinWindowGeometry"};
} // namespace Keys

// An INI file gives a yes/no back as the text it wrote; other stores keep the type.
std::optional<bool> yesNo(const QVariant &value) {
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

} // namespace

Settings::Settings(QString fileName, QSettings::Format format)
    : m_fileName(std::move(fileName)), m_format(format) {}

Settings Settings::system() {
    const QSettings store(AppIdentity::name, AppIdentity::name);
    return Settings(store.fileName(), store.format());
}

std::optional<QString> Settings::text(QLatin1StringView key) const {
    const QVariant value = QSettings(m_fileName, m_format).value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    QString result = value.toString();
    if (result.size() > maxTextLength)
        return std::nullopt;
    return result;
}

bool Settings::write(std::initializer_list<std::pair<QLatin1StringView, QVariant>> values) {
    // A store of its own for each write: QSettings keeps the first error it met, and an earlier
    // failure must not make this write look failed, nor an earlier success make it look done.
    {
        QSettings store(m_fileName, m_format);
        for (const auto &[key, value] : values)
            store.setValue(key, value);
        store.sync();
        // A file that did not parse is written over all the same, but reports a format error,
        // which then hides any access error: only reading back tells.
        if (store.status() == QSettings::NoError)
            return true;
        if (store.status() == QSettings::AccessError)
            return false;
    }
    const QSettings reread(m_fileName, m_format);
    for (const auto &[key, value] : values) {
        // An INI file gives every value but bytes back as text.
        const QVariant back = reread.value(key);
        const bool same = value.typeId() == QMetaType::QByteArray
                              ? back.toByteArray() == value.toByteArray()
                              : back.toString() == value.toString();
        if (!same)
            return false;
    }
    return true;
}

std::optional<QString> Settings::outputFolder() const {
    return text(Keys::outputFolder);
}

bool Settings::setOutputFolder(const QString &path) {
    return write({{Keys::outputFolder, path}});
}

std::optional<QString> Settings::engineVersion() const {
    return text(Keys::engineVersion);
}

bool Settings::setEngineVersion(const QString &version) {
    return write({{Keys::engineVersion, version}});
}

DownloadOptions Settings::formChoices(const DownloadOptions &defaults) const {
    const QSettings store(m_fileName, m_format);
    DownloadOptions options = defaults;
    const auto choice = [&store](QLatin1StringView key, auto &field) {
        using Choice = std::remove_reference_t<decltype(field)>;
        const QVariant value = store.value(key);
        if (value.typeId() != QMetaType::QString)
            return;
        if (const std::optional<Choice> chosen = fromKey<Choice>(value.toString()))
            field = *chosen;
    };
    const auto flag = [&store](QLatin1StringView key, bool &field) {
        if (const std::optional<bool> chosen = yesNo(store.value(key)))
            field = *chosen;
    };
    choice(Keys::kind, options.kind);
    choice(Keys::quality, options.quality);
    choice(Keys::audioFormat, options.audioFormat);
    choice(Keys::audioQuality, options.audioQuality);
    choice(Keys::browserCookies, options.browserCookies);
    flag(Keys::embedMetadata, options.embedMetadata);
    flag(Keys::embedThumbnail, options.embedThumbnail);
    flag(Keys::downloadSubtitles, options.downloadSubtitles);
    flag(Keys::removeSponsors, options.removeSponsors);
    return options;
}

bool Settings::setFormChoices(const DownloadOptions &options) {
    return write({
        {Keys::kind, key(options.kind)},
        {Keys::quality, key(options.quality)},
        {Keys::audioFormat, key(options.audioFormat)},
        {Keys::audioQuality, key(options.audioQuality)},
        {Keys::browserCookies, key(options.browserCookies)},
        {Keys::embedMetadata, options.embedMetadata},
        {Keys::embedThumbnail, options.embedThumbnail},
        {Keys::downloadSubtitles, options.downloadSubtitles},
        {Keys::removeSponsors, options.removeSponsors},
    });
}

std::optional<QByteArray> Settings::windowGeometry() const {
    const QVariant value = QSettings(m_fileName, m_format).value(Keys::windowGeometry);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    QByteArray geometry = value.toByteArray();
    if (geometry.isEmpty() || geometry.size() > maxGeometrySize)
        return std::nullopt;
    return geometry;
}

bool Settings::setWindowGeometry(const QByteArray &geometry) {
    return write({{Keys::windowGeometry, geometry}});
}

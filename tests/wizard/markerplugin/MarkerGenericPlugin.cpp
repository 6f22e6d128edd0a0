// A generic input plugin whose only work is to say that it was loaded: the
// moment its library is loaded it leaves "<library>.loaded" beside itself,
// holding the user id it was loaded as. Tests plant it where the user's
// environment would make the toolkit load it.
#include <QGenericPlugin>

#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

void markLoaded()
{
    Dl_info info = {};
    if (::dladdr(reinterpret_cast<void *>(&markLoaded), &info) == 0 || !info.dli_fname)
        return;
    const std::string marker = std::string(info.dli_fname) + ".loaded";
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string uid = std::to_string(::geteuid()) + '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, uid.data(), uid.size());
    ::close(fd);
}

const struct Marker
{
    Marker() { markLoaded(); }
} marker;

} // namespace

class MarkerGenericPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "MarkerGenericPlugin.json")

public:
    QObject *create(const QString &, const QString &) override { return nullptr; }
};

#include "MarkerGenericPlugin.moc"

#pragma once
// The shared design of the three resource managers: objects by integer id,
// created on first use from one resource file of the data archive.
#include <map>
#include <memory>
#include <string>

#include <ClanLib/core.h>

#include "base/log.h"

// Creates the library objects of one manager; tests replace it with a fake.
template <class T>
class ResourceLoader {
public:
    virtual ~ResourceLoader() = default;
    // Opens the resource file inside the archive (not taking the archive
    // over). Throws CL_Error or std::exception when it cannot.
    virtual void open(const std::string& resourceFile, CL_InputSourceProvider* archive) = 0;
    // Creates the object of the resource `name`; throws when it cannot.
    virtual std::unique_ptr<T> create(const std::string& name) = 0;
    // Releases what open made; throws on a library error.
    virtual void close() = 0;
};

// The manager's resource file and its log lines.
struct ResourceTexts {
    const char* resourceFile;
    const char* initFailed;   // printed as it stands
    const char* loadFailed;   // printf format with the id
    const char* deinitFailed; // printed as it stands
};

template <class T>
class ResourceCache {
public:
    ResourceCache(ResourceTexts texts, std::unique_ptr<ResourceLoader<T>> loader)
        : texts_(texts), loader_(std::move(loader))
    {
    }
    ResourceCache(const ResourceCache&) = delete;
    ResourceCache& operator=(const ResourceCache&) = delete;
    virtual ~ResourceCache()
    {
        if (initialised)
            deinit();
    }

    // The data archive; borrowed, set before init.
    CL_InputSourceProvider* archive = nullptr;

    // Opens the resource file once. A failure is reported and remembered:
    // the manager stays initialised without resources and every load fails.
    bool init()
    {
        if (initialised)
            return opened_;
        initialised = true;
        opened_ = attempt([&] { loader_->open(texts_.resourceFile, archive); });
        if (!opened_)
            base::logText(texts_.initFailed);
        return opened_;
    }

    // Releases every loaded object, then the resource file. Safe to repeat.
    bool deinit()
    {
        bool ok = attempt([&] { objects_.clear(); });
        if (opened_)
            ok = attempt([&] { loader_->close(); }) && ok;
        opened_ = false;
        initialised = false;
        if (!ok)
            base::logText(texts_.deinitFailed);
        return ok;
    }

    // Loads the object of `id` unless it is loaded. A failed id is tried
    // again (and reported again) on every request.
    bool load(int id)
    {
        if (!initialised)
            init();
        if (objects_.count(id))
            return true;
        std::unique_ptr<T> object;
        if (opened_)
            attempt([&] { object = loader_->create(std::to_string(id)); });
        if (!object) {
            base::logf(texts_.loadFailed, id);
            return false;
        }
        objects_[id] = std::move(object);
        return true;
    }

    // The loaded object, loading it first when needed; null when that fails.
    T* get(int id)
    {
        const auto it = objects_.find(id);
        if (it != objects_.end())
            return it->second.get();
        return load(id) ? objects_[id].get() : nullptr;
    }

    // Releases the object of `id` if loaded; the next get loads it anew.
    bool unload(int id)
    {
        objects_.erase(id);
        return true;
    }

    bool isInitialised() const { return initialised; }

protected:
    bool initialised = false;

private:
    template <class F>
    static bool attempt(F f)
    {
        try {
            f();
            return true;
        } catch (const CL_Error&) {
        } catch (const std::exception&) {
        }
        return false; // the caller prints its own line
    }

    ResourceTexts texts_;
    std::unique_ptr<ResourceLoader<T>> loader_;
    std::map<int, std::unique_ptr<T>> objects_;
    bool opened_ = false;
};

#pragma once
// The real loader: a CL_ResourceManager over the archive, objects built by
// the library from it.
#include <memory>
#include <string>

#include <ClanLib/core.h>

#include "client/app/display/resource_cache.h"

template <class T>
class LibraryLoader : public ResourceLoader<T> {
public:
    void open(const std::string& resourceFile, CL_InputSourceProvider* archive) override
    {
        resources_ = std::make_unique<CL_ResourceManager>(resourceFile, archive, false);
    }
    std::unique_ptr<T> create(const std::string& name) override { return std::make_unique<T>(name, resources_.get()); }
    void close() override { resources_.reset(); }

protected:
    std::unique_ptr<CL_ResourceManager> resources_;
};

#pragma once

/** The maker's web site: where "Check for available Updates" and the about
    window's link lead. */
namespace MakerWebSite
{
constexpr const char* address = "https://www.example.com/";
}

#pragma once
// Pictures of the demo service, drawn on request: performers' portraits and
// posters, gift icons. Each is a PNG with a colour of its own and the name.

#include <string>

namespace demo {

// A size x size PNG for `seed`, with `label` written across its foot unless empty.
std::string DrawPicture(int seed, const std::string& label, int size);

// A width x height PNG strip for the hall's banner: two colours of `seed`
// and `title` large across it.
std::string DrawBanner(int seed, const std::string& title, int width, int height);

}  // namespace demo

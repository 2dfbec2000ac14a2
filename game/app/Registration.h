#pragma once
// Every component type a template or scene may name, engine and game alike.
void RegisterAllComponents();

// Page-to-host bridge, injected into every page before the page's own scripts. It is a function
// expression; the host appends its settings as a call: `(<this file>)({...settings});`.
//
// Defines the frozen, non-writable global __QUIVRA_HOST__:
//   invoke(cmd, args)      -> promise of the command's JSON result; rejected with the error text
//                             as a plain string.
//   listen(event, handler) -> promise of an unsubscribe function; each delivery calls
//                             handler(payload).
//   __dispatch(event, payload) the host pushes every event through this.
//
// Messages to the host are the text {"cmd": name, "args": object or null}; replies are
// {"ok": true, "value": result} or {"ok": false, "error": text}; events arrive as
// {"event": name, "payload": value}.
//
// Transports (settings.transport):
//   "web_view": the message is posted, as a string, to the script message handler
//               settings.handler, which answers with the reply text. The host delivers events by
//               evaluating __QUIVRA_HOST__.__dispatch(event, payload) in the page.
//   "loopback": the message is POSTed to settings.invokePath with the token in the header
//               settings.tokenHeader, and the reply text is the response body. Events come from
//               the server-sent event stream settings.eventsPath?token=..., one message each.
(function (settings) {
  'use strict';

  const global = globalThis;
  if (Object.prototype.hasOwnProperty.call(global, '__QUIVRA_HOST__')) return;

  // Taken now, before any page script could replace them.
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const PromiseCtor = Promise;
  const MapCtor = Map;
  const SetCtor = Set;
  const ArrayFrom = Array.from;

  const listeners = new MapCtor();

  function errorText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  function deliver(event, payload) {
    const handlers = listeners.get(String(event));
    if (!handlers) return;
    for (const handler of ArrayFrom(handlers)) {
      try {
        handler(payload);
      } catch (error) {
        // One failing view must not keep the event from the others; report it all the same.
        setTimeout(() => {
          throw error;
        }, 0);
      }
    }
  }

  function webViewTransport() {
    const lookup = () => {
      const handlers = global.webkit && global.webkit.messageHandlers;
      const handler = handlers && handlers[settings.handler];
      return handler ? handler.postMessage.bind(handler) : null;
    };
    let post = lookup();
    return {
      send(message) {
        post = post || lookup();
        if (!post) return PromiseCtor.reject('The desktop host is not available.');
        return PromiseCtor.resolve(post(message));
      },
      ready() {
        return PromiseCtor.resolve();
      },
    };
  }

  function loopbackTransport() {
    const fetchFn = global.fetch.bind(global);
    const EventSourceCtor = global.EventSource;
    let opened = null;
    return {
      send(message) {
        const headers = { 'Content-Type': 'application/json' };
        headers[settings.tokenHeader] = settings.token;
        return fetchFn(settings.invokePath, {
          method: 'POST',
          headers: headers,
          body: message,
          cache: 'no-store',
          credentials: 'omit',
        }).then((response) => response.text());
      },
      // One stream per page, opened by the first listener. Listening resolves once it is open,
      // so an event emitted after that reaches the handler.
      ready() {
        if (!opened) {
          opened = new PromiseCtor((resolve) => {
            const source = new EventSourceCtor(
              settings.eventsPath + '?token=' + encodeURIComponent(settings.token),
            );
            source.onopen = () => resolve();
            source.onerror = () => resolve();
            source.onmessage = (message) => {
              let event;
              try {
                event = parse(message.data);
              } catch (error) {
                return;
              }
              if (event && typeof event.event === 'string') deliver(event.event, event.payload);
            };
          });
        }
        return opened;
      },
    };
  }

  const transport = settings.transport === 'loopback' ? loopbackTransport() : webViewTransport();

  function invoke(cmd, args) {
    let message;
    try {
      message = stringify({ cmd: cmd, args: args === undefined ? null : args });
    } catch (error) {
      return PromiseCtor.reject(errorText(error));
    }
    return new PromiseCtor((resolve, reject) => {
      let sent;
      try {
        sent = transport.send(message);
      } catch (error) {
        reject(errorText(error));
        return;
      }
      sent.then(
        (reply) => {
          let answer;
          try {
            answer = typeof reply === 'string' ? parse(reply) : reply;
          } catch (error) {
            reject('The desktop host sent an unreadable reply.');
            return;
          }
          if (answer && answer.ok === true) {
            resolve(answer.value === undefined ? null : answer.value);
          } else if (answer && answer.ok === false) {
            reject(errorText(answer.error));
          } else {
            reject('The desktop host sent an unreadable reply.');
          }
        },
        (error) => reject(errorText(error)),
      );
    });
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') {
      return PromiseCtor.reject('An event handler must be a function.');
    }
    const name = String(event);
    let handlers = listeners.get(name);
    if (!handlers) {
      handlers = new SetCtor();
      listeners.set(name, handlers);
    }
    // A wrapper of its own, so the same function can be registered twice and removed once.
    const entry = (payload) => handler(payload);
    handlers.add(entry);
    let active = true;
    const unsubscribe = () => {
      if (!active) return;
      active = false;
      handlers.delete(entry);
      if (handlers.size === 0 && listeners.get(name) === handlers) listeners.delete(name);
    };
    return transport.ready().then(() => unsubscribe);
  }

  Object.defineProperty(global, '__QUIVRA_HOST__', {
    value: Object.freeze({ invoke: invoke, listen: listen, __dispatch: deliver }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})
